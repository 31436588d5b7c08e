"""End-to-end cases of hostile and careless input and of output that cannot
be written: each is refused with a message that says what is wrong (exit 1),
or honoured; nothing is dropped in silence, no run that lost data reports
success, and no file outside the run's folder is written or followed."""
import math
import os
import re
import subprocess

from netlist_checks import (Case, SkipCase, check_close, column, keep_temp_data, only_plot, read_raw,
                            temp_data_folder, written)




DIVIDER = 'V1 in 0 1\nR1 in a 1k\nR2 a 0 1k\n'
DIODE = 'I1 0 a 1m\nD1 a 0 dmod\n.model dmod d\n'


def doubling_chain(folder):
    """Thirty-one short definitions, each calling the next twice: 2^30
    resistors when expanded."""
    lines = ['Doubling subcircuits', '.subckt s0 a b', 'R1 a b 1k', '.ends']
    for level in range(1, 31):
        lines += ['.subckt s%d a b' % level, 'X1 a m s%d' % (level - 1), 'X2 m b s%d' % (level - 1), '.ends']
    lines += ['V1 in 0 1', 'X1 in 0 s30', '.op', '.end']
    return written('chain.cir', '\n'.join(lines) + '\n')(folder)


# Netlists refused with a message naming what is wrong.
REFUSED = {
    'expansion_limit': (doubling_chain, "sub-circuit 's30' takes the circuit to 1073741825 devices"),
    'negative_gmin': ('Negative gmin\n' + DIODE + '.options gmin=-1\n.op\n.end\n',
                      "Option 'gmin' = -1 may not be negative"),
    'negative_abstol': ('Negative abstol\n' + DIODE + '.options abstol=-1\n.op\n.end\n',
                        "Option 'abstol' = -1 may not be negative"),
    'negative_reltol': ('Negative reltol\n' + DIODE + '.options reltol=-1\n.op\n.end\n',
                        "Option 'reltol' = -1 may not be negative"),
    'below_absolute_zero': ('Below absolute zero\n' + DIODE + '.temp -500\n.op\n.end\n',
                            "Option 'temp' = -500 is below absolute zero"),
    'instance_below_absolute_zero': ('Diode below absolute zero\nI1 0 a 1m\nD1 a 0 dmod temp=-500\n.model dmod d\n'
                                     '.op\n.end\n',
                                     "Instance 'D1': temperature -500 C is below absolute zero"),
    'nominal_below_absolute_zero': ('Nominal temperature below absolute zero\nI1 0 a 1m\nD1 a 0 dmod\n'
                                    '.model dmod d tnom=-500\n.op\n.end\n',
                                    "Instance 'D1': nominal temperature -500 C is below absolute zero"),
    'swept_below_absolute_zero': ('Swept below absolute zero\n' + DIODE + '.dc temp -500 25 100\n.end\n',
                                  'Temperature -500 C is below absolute zero'),
    'huge_initial_condition': ('Huge initial condition\nR1 out 0 1k\nC1 out 0 1u\n.ic v(out)=1e60\n'
                               '.tran 1u 10u uic\n.end\n',
                               "Initial condition 1e+60 of node 'out' is beyond the node limit 1e+50"),
    'control_character_in_name': ('Backspace in a node name\nV1 in\b 0 1\nR1 in 0 1k\n.op\n.end\n',
                                  "Control character \\x08 in 'in\\x08'"),
    'unterminated_subcircuit': ('Unterminated subcircuit\n.subckt half a b\nR1 a b 1k\n' + DIVIDER
                                + 'X1 in 0 half\n.op\n.end\n',
                                "(2): .subckt half a b\n*** ERROR *** Sub-circuit 'half' has no .ENDS"),
    'coupling_beyond_one': ('Coupling beyond one\nV1 in 0 1\nR1 in a 1\nL1 a 0 1m\nL2 b 0 1m\nR2 b 0 1\n'
                            'K1 L1 L2 1.5\n.op\n.end\n',
                            "Instance 'K1': Coupling coefficient 1.5 is greater than 1 in magnitude"),
    'infinite_stop_time': ('Infinite stop time\n' + DIVIDER + '.tran 1n 1e400\n.end\n',
                           "Error reading parameter 'tstop'\nParameter value is illegal."),
    'infinite_step_limit': ('Infinite step limit\n' + DIVIDER + '.tran 1n 10u 0 1e400\n.end\n',
                            "Error reading parameter 'tmax'\nParameter value is illegal."),
    'sine_beyond_least_step': ('A sine faster than the least step\nV1 in 0 sin(0 1 1e308)\nR1 in out 1k\nC1 out 0 1n\n'
                               '.tran 1n 10u\n.end\n',
                               'Timestep too small: the step is held to 8.33333e-310 s, below the least step 1e-18 s'),
    'collapsing_step': ('Transistor of negative multiplier driven by a base current step\nVCC vcc 0 5\n'
                        'IB 0 b PULSE(0 20u 0 1p 1p 1 2)\nRC vcc c 500\nQ1 c b 0 qd m=-1\n'
                        '.model qd npn is=1e-16 bf=100 tf=1n cje=1p cjc=2p\n.tran 0.5n 400n 0 0.5n\n.end\n',
                        'Timestep too small: the last 10000 points advanced'),
    'collector_split_below_zero': ('Negative share of the collector capacitance\nVCC vcc 0 5\nVB b 0 0.7\nRC vcc c 1k\n'
                                   'Q1 c b 0 qx\n.model qx npn cjc=1p xcjc=-1\n.op\n.end\n',
                                   "Error in model 'qx': XCJC parameter is below minimum value of 0"),
    'collector_split_beyond_one': ('Collector capacitance share beyond one\nVCC vcc 0 5\nVB b 0 0.7\nRC vcc c 1k\n'
                                   'Q1 c b 0 qx\n.model qx npn cjc=1p xcjc=2\n.op\n.end\n',
                                   "Error in model 'qx': XCJC parameter is above maximum value of 1"),
    'inductor_coupled_to_itself': ('Self coupling\nV1 in 0 1\nR1 in a 1\nL1 a 0 1m\nK1 L1 L1 0.5\n.op\n.end\n',
                                   "Instance 'K1': Cannot couple inductor L1 to itself"),
    'b_source_unknown_keyword': ('Keyword after a behavioural expression\nV1 in 0 1\nR1 in a 1k\n'
                                 'B1 a 0 V=2*v(in) tc1=0.001\n.op\n.end\n', "Unknown parameter 'tc1'"),
}


def bounded_output(folder, output):
    # The 5 MB value appears in no message whole; the output stays small.
    if len(output) > 5000:
        raise AssertionError('%d bytes of output for a 5 MB value' % len(output))
    if not re.search(r' \.\.\. \(50000\d\d bytes\)', output):
        raise AssertionError('the echoed value is not marked as cut')


def unknown_controls(text):
    for line, word in ((5, '.tarn'), (6, '.optoins')):
        expected = "(%d): %s" % (line, word)
        if expected not in text or "Unknown control '%s' ignored" % word not in text:
            raise AssertionError('no warning naming line %d and %s in the list file' % (line, word))


def computed_points_printed(text):
    # Even steps of the print interval over the whole span would be 2e24 rows.
    note = 'Printing every 5e-05 from 0 to 1e+20 takes 2e+24 rows, more than 10000000: the computed points are listed'
    if note not in text:
        raise AssertionError('no note that the computed points are listed')
    rows = text.split(note, 1)[1].split('\n')[2:]
    if not 2 <= len([row for row in rows if row.strip()]) <= 1000:
        raise AssertionError('%d rows printed, expected the computed points' % len(rows))


def width_bounded(text):
    # A box of 2^31 - 1 columns was gigabytes of list file.
    if "Option value 'width' out of bounds. Set to 10000" not in text:
        raise AssertionError('no warning that the width is bounded')
    if len(text) > 1000000:
        raise AssertionError('%d bytes of list file' % len(text))


def divider_solved(plots):
    # The run goes on past the misspelt lines.
    check_close('v(a)', column(only_plot(plots, 'operating point'), 'v(a)', 'a')[0], 0.5, 1e-9)


def op_words_warned(text):
    if "'.op' takes no parameters: 'SWEEP monte 4' ignored" not in text:
        raise AssertionError('no warning naming the words after .op')


def source_limited(plots):
    # The keyword after the expression is the source's own: 2 V limited to 1 V.
    check_close('v(a)', column(only_plot(plots, 'operating point'), 'v(a)', 'a')[0], 1.0, 1e-9)


def initial_condition_honoured(plots):
    # An initial condition far beyond any real voltage, within the node
    # limit, is where the RC discharge starts.
    plot = only_plot(plots, 'transient')
    for t, v in zip(column(plot, 'time'), column(plot, 'v(out)', 'out')):
        check_close('v(out) at %g s' % t, v, 1e45 * math.exp(-t / 1e-3), 1e-3)


CASES = {name: Case(netlist if callable(netlist) else written(name + '.cir', netlist), exit_code=1,
                    message=message, list_file=None,
                    max_memory=(1 << 30) if name == 'expansion_limit' else None)
         for name, (netlist, message) in REFUSED.items()}

CASES.update({
    'misspelt_controls': Case(written('misspelt.cir', 'Misspelt controls\n' + DIVIDER
                                      + '.tarn 1u 10u\n.optoins reltol=1e-6\n.op\n.end\n'),
                              check=divider_solved, list_check=unknown_controls),
    'initial_condition_honoured': Case(written('ic.cir', 'Large initial condition\nR1 out 0 1k\nC1 out 0 1u\n'
                                              '.ic v(out)=1e45\n.tran 10u 1m uic\n.end\n'),
                                       check=initial_condition_honoured),
    'print_interval_beyond_memory': Case(written('print_span.cir', 'Printed RC step over 1e20 s\n'
                                                 'V1 in 0 pulse(0 1 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n'
                                                 '.tran 50u 1e20\n.print tran v(out)\n.end\n'),
                                         list_check=computed_points_printed, max_memory=1 << 30),
    'list_width_bounded': Case(written('width.cir', 'Width of the list beyond the memory\n' + DIVIDER
                                       + '.options width=2147483647\n.op\n.end\n'),
                               check=divider_solved, list_check=width_bounded),
    'op_takes_no_parameters': Case(written('op_words.cir', 'Operating point with words\n' + DIVIDER
                                           + '.op SWEEP monte 4\n.end\n'),
                                   check=divider_solved, list_check=op_words_warned),
    'b_source_keyword_after_expression': Case(written('limited.cir', 'Limit after a behavioural expression\n'
                                                      'V1 in 0 1\nR1 in a 1k\nB1 a 0 V=2*v(in) max=1\n.op\n.end\n'),
                                              check=source_limited),
    'long_value_echo': Case(written('long_value.cir', 'A 5 MB value\n' + DIVIDER + 'R3 a 0 {'
                                    + 'x' * 5000000 + '}\n.op\n.end\n'),
                            exit_code=1, list_file=None, folder_check=bounded_output),
})


# Output that cannot be written to the end.

def raw_file_consistent(path):
    """A data file left behind holds every point its header promises."""
    if os.path.exists(path) and os.path.getsize(path) > 0:
        read_raw(path)


def small_disk(folder, size):
    """A small filesystem under the scratch folder; the case is skipped where
    it cannot be mounted (not root, no mount)."""
    if os.geteuid() != 0:
        raise SkipCase('mounting a small filesystem needs root')
    small = os.path.join(folder, 'small')
    os.mkdir(small)
    if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=' + size, 'tmpfs', small], capture_output=True).returncode:
        raise SkipCase('cannot mount a tmpfs')
    return small


def unmount_small_disk(folder):
    small = os.path.join(folder, 'small')
    if os.path.ismount(small):
        subprocess.run(['umount', small], capture_output=True)


def transient_filling_disk(folder):
    small_disk(folder, '1m')
    # At least 20000 points of several values: megabytes of data.
    return written('fill.cir', 'RC step\nV1 in 0 pulse(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n'
                   '.tran 1u 20m 0 1u\n.end\n')(folder)


def deck_filling_disk(folder):
    # The netlist on the small disk, so its list file is too: the listing of
    # 2000 resistor lines is longer than the disk holds.
    small = small_disk(folder, '64k')
    lines = ['Long listing', 'V1 n0 0 1'] + ['R%d n%d n%d 1k' % (i, i, i + 1) for i in range(2000)]
    path = os.path.join(small, 'listing.cir')
    with open(path, 'w') as f:
        f.write('\n'.join(lines + ['R9999 n2000 0 1k', '.op', '.end']) + '\n')
    return path


EARLIER_RESULTS = 'results of an earlier run\n'


def earlier_data_file_on_small_disk(folder):
    netlist = transient_filling_disk(folder)
    written('small/out.raw', EARLIER_RESULTS)(folder)
    return netlist


def earlier_results_kept(folder, _):
    with open(os.path.join(folder, 'small', 'out.raw')) as f:
        if f.read() != EARLIER_RESULTS:
            raise AssertionError('the earlier data file was changed by a run whose results could not be written')


def pipe_as_data_file(folder):
    os.mkfifo(os.path.join(folder, 'out.pipe'))
    return written('pipe.cir', 'Data file on a pipe\n' + DIVIDER + '.op\n.end\n')(folder)


CASES.update({
    'data_file_pipe': Case(pipe_as_data_file, data_file='out.pipe', exit_code=1, list_file=None,
                           message='is a pipe or a socket: data files are written to files or devices'),
    'data_file_device_full': Case(written('full.cir', 'Data file on a full device\n' + DIVIDER + '.op\n.end\n'),
                                  data_file='/dev/full', exit_code=1, message="Cannot write data file '/dev/full'"),
    'list_file_device_full': Case(written('full.cir', 'List file on a full device\n' + DIVIDER + '.op\n.end\n'),
                                  switches=('/list', '/dev/full'), exit_code=1, list_file=None,
                                  message="Cannot write list file '/dev/full'"),
    'data_file_disk_full': Case(transient_filling_disk, data_file='small/out.raw', exit_code=1,
                                message='Cannot write data file', cleanup=unmount_small_disk,
                                folder_check=lambda folder, _: raw_file_consistent(
                                    os.path.join(folder, 'small', 'out.raw'))),
    'earlier_data_file_kept': Case(earlier_data_file_on_small_disk, data_file='small/out.raw', exit_code=1,
                                   message='Cannot write data file', cleanup=unmount_small_disk,
                                   folder_check=earlier_results_kept),
    'list_file_disk_full': Case(deck_filling_disk, exit_code=1, list_file=None, message='Cannot write list file',
                                cleanup=unmount_small_disk),
})


# Files the run writes: never outside the run's folder on a library's word,
# never through a name planted in advance.

OUTSIDE_TEXT = 'a file outside the run folder\n'


def with_outside_file(folder):
    run = os.path.join(folder, 'run')
    os.mkdir(run)
    with open(os.path.join(folder, 'outside.txt'), 'w') as f:
        f.write(OUTSIDE_TEXT)
    return run


def outside_untouched(folder):
    with open(os.path.join(folder, 'outside.txt')) as f:
        if f.read() != OUTSIDE_TEXT:
            raise AssertionError('the file outside the run folder was written')


def library_options(folder):
    run = with_outside_file(folder)
    outside = os.path.join(folder, 'outside.txt')
    written('run/hostile.inc', '* an include that names files outside\n'
            '.options opInfoFile=../outside.txt expandFile=%s\n' % outside)(folder)
    written('run/hostile.lib', '.lib typ\n.options writeMatrixFile=../outside.txt\n.model dmod d\n.endl\n')(folder)
    return written('run/library_options.cir', 'Options of a library\n.include hostile.inc\n.lib hostile.lib typ\n'
                   'V1 in 0 1\nR1 in a 1k\nD1 a 0 dmod\n.op\n.end\n')(folder)


def library_options_refused(text):
    for option, name in (('opInfoFile', '../outside.txt'), ('expandFile', 'outside.txt'),
                         ('writeMatrixFile', '../outside.txt')):
        if "Option '%s' of a library or included file may name only a file in the output folder" % option not in text \
                or name not in text:
            raise AssertionError('no warning refusing option %s' % option)


def linked_report(folder):
    # The netlist's own option may name any file; a link at its name is
    # followed: the file it names is replaced by the report, and the link
    # stays.
    run = with_outside_file(folder)
    os.symlink(os.path.join(folder, 'outside.txt'), os.path.join(run, 'info.txt'))
    return written('run/own_option.cir', 'Option of the netlist run\n.options opInfoFile=info.txt\n' + DIVIDER
                   + '.op\n.end\n')(folder)


def report_through_link(folder, _):
    if not os.path.islink(os.path.join(folder, 'run', 'info.txt')):
        raise AssertionError('the link was replaced')
    with open(os.path.join(folder, 'outside.txt')) as f:
        if 'DC OPERATING POINT RESULTS' not in f.read():
            raise AssertionError('the file the link names holds no operating-point report')


def planted_temporary_names(folder):
    # A link and a file at the names a data file in the temporary folder
    # would have had if its name were predictable.
    temporary = os.path.join(folder, 'tmp')
    os.mkdir(temporary)
    with open(os.path.join(folder, 'outside.txt'), 'w') as f:
        f.write(OUTSIDE_TEXT)
    os.symlink(os.path.join(folder, 'outside.txt'), os.path.join(temporary, 'op1.raw'))
    with open(os.path.join(temporary, 'op1_1.raw'), 'w') as f:
        f.write(OUTSIDE_TEXT)
    return written('temporary.cir', 'Data in the temporary folder\n' + DIVIDER + '.op\n.end\n')(folder)


def temporary_data_file(folder, _):
    outside_untouched(folder)
    temporary = os.path.join(folder, 'tmp')
    with open(os.path.join(temporary, 'op1_1.raw')) as f:
        if f.read() != OUTSIDE_TEXT:
            raise AssertionError('a file planted in the temporary folder was reused')
    with open(os.path.join(folder, 'temporary.out'), encoding='latin-1') as f:
        named = [line.split(':', 1)[1].strip() for line in f if line.startswith('Data file:')]
    private = temp_data_folder(temporary)
    if len(named) != 1 or os.path.dirname(named[0]) != private:
        raise AssertionError('the list file names %s as data files, expected one in %s' % (named, private))
    check_close('v(a)', column(only_plot(read_raw(named[0]), 'operating point'), 'v(a)', 'a')[0], 0.5, 1e-9)


CASES.update({
    'library_options_confined': Case(library_options, list_check=library_options_refused,
                                     folder_check=lambda folder, _: outside_untouched(folder)),
    'option_file_through_link': Case(linked_report, folder_check=report_through_link),
    'temporary_data_file': Case(planted_temporary_names, data_file=None,
                                environment=lambda folder: dict(keep_temp_data(folder),
                                                                TMPDIR=os.path.join(folder, 'tmp')),
                                folder_check=temporary_data_file),
})
