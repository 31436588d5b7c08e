"""End-to-end cases of the files a run writes: an output on a pipe is
refused with a message and a device is written where it is, never replaced
by a file; no output replaces the run's netlist, a file it includes or
reads, or another of its outputs; an output that cannot be written fails the
run with a message naming the cause (the text log of a Monte Carlo run
excepted: the run goes on without it); files listed for reading that are no
plain files are refused."""
import os
import stat

from netlist_checks import Case, SkipCase, column, only_plot, read_raw

SENSITIVITY = ('A divider of two 3 %% resistors\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\n'
               'R2 out 0 {3k*gauss(0.03)}\n%s.dc V1 1 1 1 SWEEP sens%s\n.end\n')
MONTE = ('A divider under Monte Carlo, 3 runs\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\n'
         'R2 out 0 {1k*gauss(0.03)}\n.options seed=777 mclogFormat=BOTH mcLogFile=%s\n.dc V1 1 1 1 SWEEP monte 3\n'
         '.end\n')
LOGIC = ('A toggling logic block with a trace file\nV1 clk 0 PULSE(0 1 5n 0.1n 0.1n 10n 20n)\nA1 clk c adc\n'
         'A2 [c] [q0] blk\nA3 q0 a0 dac\nR0 a0 0 1k\n'
         '.model adc adc_bridge in_low=0.5 in_high=0.5 rise_delay=1n fall_delay=1n\n'
         '.model blk d_logic_block def="port o out[0]; edge (clock=in[0], delay=1n) q; q = !q; o = q;" '
         'trace_file="%s"\n'
         '.model dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000 t_rise=0.1n t_fall=0.1n\n'
         '.tran 1n 100n\n.end\n')

NETLIST = 'n.cir'

# Each output of a run: the netlist that writes it at a path and what the
# messages call it. The list and data files are named on the command line.
OUTPUTS = {
    'result': (lambda path: SENSITIVITY % ('', ' outfile=' + path), 'result file'),
    'report': (lambda path: SENSITIVITY % ('.options writeSensHtml sensHTMLfile=%s\n' % path, ''), 'report file'),
    'mclog': (lambda path: MONTE % path, 'Monte Carlo log file'),
    'trace': (lambda path: LOGIC % path, 'trace file'),
    'list': (lambda path: SENSITIVITY % ('', ''), 'list file'),
    'data': (lambda path: SENSITIVITY % ('', ''), 'data file'),
}


def netlist_writing(output, path, prepare=None):
    """A netlist function: `prepare` makes what the output's path names in
    the scratch folder, then the netlist that writes the output there."""
    def write(folder):
        if prepare:
            prepare(folder, os.path.join(folder, path))
        with open(os.path.join(folder, NETLIST), 'w') as f:
            f.write(OUTPUTS[output][0](path))
        return os.path.join(folder, NETLIST)
    return write


def switches_for(output, path):
    return ('/list', path) if output == 'list' else ()


def data_file_for(output, path):
    return path if output == 'data' else 'out.raw'


def make_fifo(_, path):
    os.mkfifo(path)


def make_device(minor):
    """A character device of the test's own (1, minor: 3 null, 7 full)."""
    def make(_, path):
        if os.geteuid() != 0:
            raise SkipCase('making a device node needs root')
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, minor))
    return make


def still(test, kind, name):
    def check(folder, _):
        if not test(os.lstat(os.path.join(folder, name)).st_mode):
            raise AssertionError('%s is no longer a %s' % (name, kind))
    return check


def in_list_file(text):
    """A list-file check: the text is among the warnings."""
    def check(listing):
        if text not in listing:
            raise AssertionError('the list file does not mention "%s"' % text)
    return check


def data_file_kept(folder, _):
    plots = read_raw(os.path.join(folder, 'out.raw'))
    if len(column(only_plot(plots, 'dc transfer'), 'v(out)', 'out')) != 3:
        raise AssertionError('the data file lacks the three steps')


def xml_log_kept(folder, output):
    data_file_kept(folder, output)
    if not os.path.isfile(os.path.join(folder, 'out_p.qzmsw')):
        raise AssertionError('no XML parameter log beside the data file')


def refused(output, message, **checks):
    """The case of an output refused with the message: the run fails, but
    the text log of a Monte Carlo run is left out with a warning in the list
    file while the run goes on with its XML log and results."""
    if output == 'mclog':
        return dict(exit_code=0, list_file=True, list_check=in_list_file(message), **checks)
    return dict(exit_code=1, list_file=None, message=message, **checks)


CASES = {}

# A pipe is refused before anything waits on it, and stays a pipe.
for output, (_, what) in OUTPUTS.items():
    if output == 'data':
        continue  # the data file's own case is in hostile/
    CASES['output_pipe_' + output] = Case(
        netlist_writing(output, 'out.pipe', make_fifo), switches=switches_for(output, 'out.pipe'),
        **refused(output, "' is a pipe or a socket: %ss are written to files or devices" % what,
                  folder_check=still(stat.S_ISFIFO, 'pipe', 'out.pipe')))

# A device is written directly, never replaced by a file.
for output in OUTPUTS:
    CASES['output_device_' + output] = Case(
        netlist_writing(output, 'null.dev', make_device(3)), switches=switches_for(output, 'null.dev'),
        data_file=data_file_for(output, 'null.dev'), list_file=None,
        folder_check=still(stat.S_ISCHR, 'character device', 'null.dev'))


# Outputs on the run's own inputs and on one another.

def file_kept(name, beginning):
    def check(folder, output):
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        if not text.startswith(beginning):
            raise AssertionError('%s was overwritten: %r' % (name, text[:80]))
    return check


def including(folder):
    with open(os.path.join(folder, 'parts.inc'), 'w') as f:
        f.write('* parts of the divider\nR2 out 0 {3k*gauss(0.03)}\n')
    path = os.path.join(folder, NETLIST)
    with open(path, 'w') as f:
        f.write('A divider with an included resistor\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\n.include parts.inc\n'
                '.dc V1 1 1 1 SWEEP sens outfile=parts.inc\n.end\n')
    return path


NEVER_REPLACED = ": a run's outputs never replace its inputs or one another"
READS = "' is a file the run reads (its netlist)" + NEVER_REPLACED


def netlist_kept_and_named(what):
    """The netlist is as it was; the refusal (among the messages or the
    list file's warnings) names the output."""
    def check(folder, output):
        file_kept(NETLIST, 'A ')(folder, output)
        listing = os.path.join(folder, 'n.out')
        if os.path.isfile(listing) and not stat.S_ISFIFO(os.stat(listing).st_mode):
            with open(listing, encoding='latin-1') as f:
                output += f.read()
        if "The %s '" % what not in output:
            raise AssertionError('the refusal does not name the %s' % what)
    return check


for output, (_, what) in OUTPUTS.items():
    CASES['output_on_netlist_' + output] = Case(
        netlist_writing(output, NETLIST), switches=switches_for(output, NETLIST),
        data_file=data_file_for(output, NETLIST),
        **refused(output, READS, folder_check=netlist_kept_and_named(what)))
CASES.update({
    'output_on_include': Case(including, exit_code=1,
                              message="The result file 'parts.inc' is a file the run reads (its included file)"
                                      + NEVER_REPLACED,
                              folder_check=file_kept('parts.inc', '* parts')),
    'output_on_data_file': Case(netlist_writing('report', 'out.raw'), exit_code=1,
                                message="The report file 'out.raw' is the run's data file too",
                                folder_check=data_file_kept),
})


# Inputs met after the outputs are claimed: each file a run reads, named as
# its data file on the command line, is refused with a message naming the
# input and the data file, and keeps its bytes.

DIGITAL_OUT = ('A9 h high\n.model high d_pullup\nA8 y v dac\nR9 v 0 1k\n'
               '.model dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000\n.tran 10n 1u\n.end\n')
# Each kind of input: the netlist that reads it, its name and text, and the
# beginning of the refusal.
INPUTS = {
    'include': ('A divider with an included resistor\nV1 in 0 dc 1\nR1 in out 1k\n.include inc.cir\n.op\n.end\n',
                'inc.cir', '* the lower resistor\nR2 out 0 3k\n', "Cannot open 'inc.cir' in .INC control: "),
    'pwl_file': ('A source from a file\nV1 p 0 pwlfile=ramp.txt\nR1 p 0 1k\n.tran 0.1m 2m\n.end\n',
                 'ramp.txt', '0 0\n1m 1\n2m -1\n', "Cannot open PWL file 'ramp.txt': "),
    'digital_source': ('A digital source\nA1 [y] vec\n.model vec d_source input_file=vec.in\n' + DIGITAL_OUT,
                       'vec.in', '* time y\n0 0\n100n 1\n', "Cannot open file 'vec.in' for digital source 'A1': "),
    'state_machine': ('A state machine\nA1 clk pulse\nA2 [h] clk NULL [y] fsm\n.model pulse d_pulse period=100n\n'
                      '.model fsm d_state state_file=fsm.in\n' + DIGITAL_OUT,
                      'fsm.in', '0 0s 1 -> 1\n1 1s 1 -> 0\n', "Cannot open file 'fsm.in' for state machine 'A2': "),
    'logic_definition': ('A logic block from a file\nA1 [h] [y] blk\n.model blk d_logic_block file=blk.ldf\n'
                         + DIGITAL_OUT, 'blk.ldf', 'port y out[0];\ny = 1;\n',
                         "Cannot open file 'blk.ldf' for arbitrary logic block 'blk': "),
    'wire_table': ('A logic block with a wire table\nA1 [h] [y] blk\n.model blk d_logic_block def="port y out[0]; y = 1;"\n'
                   '.options wiretable=wires.txt\n' + DIGITAL_OUT, 'wires.txt', '1 1p\n2 2p\n',
                   "Reading wire table file 'wires.txt':\nCannot open file: "),
    'worst_case': ((SENSITIVITY % ('', '')).replace('SWEEP sens', 'SWEEP wc infile=wc.qzmsw'), 'wc.qzmsw',
                   '<?xml version="1.0"?>\n<msw version="1.0"/>\n', "Cannot open sensitivity file 'wc.qzmsw': "),
}
WRITES_DATA = "it is a file the run writes (its data file)" + NEVER_REPLACED


def reading(kind):
    netlist, name, text, _ = INPUTS[kind]

    def write(folder):
        with open(os.path.join(folder, name), 'w') as f:
            f.write(text)
        with open(os.path.join(folder, NETLIST), 'w') as f:
            f.write(netlist)
        return os.path.join(folder, NETLIST)
    return write


for kind, (_, name, text, refusal) in INPUTS.items():
    CASES['data_file_on_input_' + kind] = Case(reading(kind), data_file=name, exit_code=1, list_file=None,
                                               message=refusal + WRITES_DATA, folder_check=file_kept(name, text))


# Outputs that cannot be written fail the run, naming the cause.

def make_folder(_, path):
    os.mkdir(path)


CASES.update({
    'output_report_on_folder': Case(netlist_writing('report', 'report', make_folder), exit_code=1,
                                    message="Cannot write report file 'report': Is a directory"),
    'output_report_in_missing_folder': Case(netlist_writing('report', 'no/such/report.html'), exit_code=1,
                                            message="Cannot write report file 'no/such/report.html': "
                                                    "No such file or directory"),
    'output_result_on_folder': Case(netlist_writing('result', 'result', make_folder), exit_code=1,
                                    message="Cannot write result file 'result': Is a directory"),
    'output_result_in_missing_folder': Case(netlist_writing('result', 'no/such/result.qzmsw'), exit_code=1,
                                            message="Cannot write result file 'no/such/result.qzmsw': "
                                                    "No such file or directory"),
    # A text log on a full device: the error names the file and the cause,
    # and the results are kept.
    'output_mclog_on_full_device': Case(netlist_writing('mclog', 'full.dev', make_device(7)), exit_code=1,
                                        message="full.dev': No space left on device", folder_check=xml_log_kept),
    # A text log that cannot be opened: a warning, and the run goes on with
    # its XML log and results.
    'output_mclog_unopenable': Case(netlist_writing('mclog', 'no/such/mclog.txt'),
                                    list_check=in_list_file("no/such/mclog.txt': No such file or directory; the run "
                                                            "goes on without the text log"),
                                    folder_check=xml_log_kept),
})


# A file listed for reading that passes as a regular file but is made up by
# the system as it is read: /proc/self/pagemap reports 0 bytes and reads
# gigabytes.

def proc_file_listed(folder):
    with open(os.path.join(folder, 'list.qzmsw'), 'w') as f:
        f.write('<?xml version="1.0"?>\n<msw version="1.0"><append><file path="/proc/self/pagemap"/></append>'
                '</msw>\n')
    path = os.path.join(folder, NETLIST)
    with open(path, 'w') as f:
        f.write((SENSITIVITY % ('', '')).replace('SWEEP sens', 'SWEEP wc infile=list.qzmsw'))
    return path


CASES['input_listed_proc_file'] = Case(
    proc_file_listed, exit_code=1, max_memory=1 << 30, list_file=None,
    message="Cannot open sensitivity file '/proc/self/pagemap': it is a file of the system's /proc or /sys, "
            "not a plain file")


# A link as an output is followed: the rules hold for what it names, and the
# link stays a link. A file is replaced (or written) where the link leads, a
# read-only file is refused, and a file rewritten keeps its mode.

def linked_to(target, prepare=None):
    """Makes `prepare` at the target (a name in the scratch folder), then
    the output's path a link to it."""
    def make(folder, path):
        if prepare:
            prepare(folder, os.path.join(folder, target))
        os.symlink(target, path)
    return make


def link_kept(kind_test, kind, target):
    def check(folder, output):
        still(stat.S_ISLNK, 'link', 'out.lnk')(folder, output)
        still(kind_test, kind, target)(folder, output)
    return check


def old_file(name, mode):
    """A file "old" of the mode at the name, in a folder of its own."""
    def make(folder, _):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write('old')
        os.chmod(path, mode)
    return make


def rewritten(name, mode):
    """The file at the name holds new text and keeps its mode."""
    def check(folder, _):
        path = os.path.join(folder, name)
        with open(path, encoding='latin-1') as f:
            if f.read() == 'old':
                raise AssertionError('%s was not written' % name)
        if stat.S_IMODE(os.stat(path).st_mode) != mode:
            raise AssertionError('%s has mode %o, expected %o' % (name, stat.S_IMODE(os.stat(path).st_mode), mode))
    return check


def both(*checks):
    def check(folder, output):
        for c in checks:
            c(folder, output)
    return check


def kept_read_only(folder, output):
    file_kept('ro.txt', 'old')(folder, output)
    if stat.S_IMODE(os.stat(os.path.join(folder, 'ro.txt')).st_mode) != 0o444:
        raise AssertionError('ro.txt lost its mode')


for output, (_, what) in OUTPUTS.items():
    CASES['output_link_to_pipe_' + output] = Case(
        netlist_writing(output, 'out.lnk', linked_to('out.pipe', make_fifo)), switches=switches_for(output, 'out.lnk'),
        data_file=data_file_for(output, 'out.lnk'),
        **refused(output, "' is a pipe or a socket: %ss are written to files or devices" % what,
                  folder_check=link_kept(stat.S_ISFIFO, 'pipe', 'out.pipe')))
    CASES['output_link_to_device_' + output] = Case(
        netlist_writing(output, 'out.lnk', linked_to('null.dev', make_device(3))),
        switches=switches_for(output, 'out.lnk'), data_file=data_file_for(output, 'out.lnk'), list_file=None,
        folder_check=link_kept(stat.S_ISCHR, 'character device', 'null.dev'))
    CASES['output_link_to_file_' + output] = Case(
        netlist_writing(output, 'out.lnk', linked_to('real/target.txt', old_file('real/target.txt', 0o640))),
        switches=switches_for(output, 'out.lnk'), data_file=data_file_for(output, 'out.lnk'), list_file=None,
        folder_check=both(rewritten('real/target.txt', 0o640), link_kept(stat.S_ISREG, 'file', 'real/target.txt')))
    CASES['output_mode_kept_' + output] = Case(
        netlist_writing(output, 'own.txt', old_file('own.txt', 0o600)), switches=switches_for(output, 'own.txt'),
        data_file=data_file_for(output, 'own.txt'), list_file=None, folder_check=rewritten('own.txt', 0o600))
    # Root may write the file too: its mode decides.
    CASES['output_read_only_' + output] = Case(
        netlist_writing(output, 'ro.txt', old_file('ro.txt', 0o444)), switches=switches_for(output, 'ro.txt'),
        data_file=data_file_for(output, 'ro.txt'),
        **refused(output, "ro.txt'%s: Permission denied" % (' for writing' if output == 'data' else ''),
                  folder_check=kept_read_only))
