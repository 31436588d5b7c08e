"""End-to-end cases of hostile and careless input to the digital models: a
folder, a pipe or a device named as an input file is refused by name (never
read as empty text, waited on or read without end); a trace file that is a
pipe is refused and one that is a device is written directly; definitions
and timing values that the engine cannot run (an expression nested beyond
the compiler's limit, a period below the event resolution) are refused with
a message naming the model or instance."""
import os
import stat

from netlist_checks import Case, SkipCase, analogue_plot, check_close, column, written

DEFINITION = 'port y out[0]; y = 1;'
# A high level for the blocks' inputs, and the bridge and load of every output v.
BRIDGE = ('A0 h high\n.model high d_pullup\nR1 v 0 1k\n'
          '.model dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6\n')


def source_netlist(name):
    return 'Digital source\nA1 [a] vec\nA2 a v dac\n.model vec d_source input_file=%s\n%s.tran 10n 1u\n.end\n' % (
        name, BRIDGE)


def state_netlist(name):
    return ('State machine\nA1 clk pulse\nA2 [h] clk NULL [q] fsm\nA4 q v dac\n'
            '.model pulse d_pulse period=100n\n.model fsm d_state state_file=%s\n'
            '%s.tran 10n 1u\n.end\n' % (name, BRIDGE))


def block_netlist(name):
    return ('Logic block from a file\nA1 [h] [y] blk\nA2 y v dac\n.model blk d_logic_block file=%s\n'
            '%s.tran 10n 1u\n.end\n' % (name, BRIDGE))


def traced_netlist(name):
    return ('Traced logic block\nA1 [h] [y] blk\nA2 y v dac\n.model blk d_logic_block def="%s" trace_file=%s\n'
            '%s.tran 10n 1u\n.end\n' % (DEFINITION, name, BRIDGE))


def wire_table_netlist(name):
    return ('Wire table\nA1 [h] [y] blk\nA2 y v dac\n.model blk d_logic_block def="%s"\n.options wiretable=%s\n'
            '%s.tran 10n 1u\n.end\n' % (DEFINITION, name, BRIDGE))


NETLISTS = {'source': source_netlist, 'state': state_netlist, 'block': block_netlist,
            'wire_table': wire_table_netlist, 'trace': traced_netlist}
# What each refused input file must be told by.
REFUSALS = {'source': "Cannot open file '%s' for digital source 'A1': %s",
            'state': "Cannot open file '%s' for state machine 'A2': %s",
            'block': "Cannot open file '%s' for arbitrary logic block 'blk': %s",
            'wire_table': "Reading wire table file '%s':\nCannot open file: %s"}


def named(kind, name, make):
    """The netlist of `kind` naming `name`, which make(path) puts in the
    scratch folder first."""
    def write(folder):
        make(os.path.join(folder, name))
        path = os.path.join(folder, kind + '.cir')
        with open(path, 'w') as f:
            f.write(NETLISTS[kind](name))
        return path
    return write


def device(minor):
    """A character device of the test's own: 1,5 reads zeros without end,
    1,3 takes everything written."""
    def make(path):
        try:
            os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, minor))
        except PermissionError:
            raise SkipCase('making a device needs root')
    return make


CASES = {}
for kind, refusal in REFUSALS.items():
    CASES['hostile_digital_%s_file_folder' % kind] = Case(
        named(kind, 'adir', os.mkdir), exit_code=1, data_file=None, message=refusal % ('adir', 'it is a folder'))
    CASES['hostile_digital_%s_file_pipe' % kind] = Case(
        named(kind, 'in.pipe', os.mkfifo), exit_code=1, data_file=None,
        message=refusal % ('in.pipe', 'it is not a regular file'))
    CASES['hostile_digital_%s_file_zero_device' % kind] = Case(
        named(kind, 'zero', device(5)), exit_code=1, data_file=None,
        message=refusal % ('zero', 'it is not a regular file'))


def trace_device_kept(folder, _):
    if not stat.S_ISCHR(os.lstat(os.path.join(folder, 'null')).st_mode):
        raise AssertionError('the trace file device was replaced')


def output_driven_high(plots):
    plot = analogue_plot(plots, 'transient')
    check_close('v at the end', column(plot, 'v(v)', 'v')[-1], 5.0, 1e-6)


CASES.update({
    'hostile_digital_trace_file_pipe': Case(
        named('trace', 'trace.pipe', os.mkfifo), exit_code=1, data_file=None,
        message="Logic block 'A1': The trace file 'trace.pipe' is a pipe or a socket: trace files are written to "
                "files or devices"),
    'hostile_digital_trace_file_folder': Case(
        named('trace', 'tdir', os.mkdir), exit_code=1, data_file=None,
        message="Logic block 'A1': Cannot write trace file 'tdir': Is a directory"),
    'hostile_digital_trace_file_device': Case(named('trace', 'null', device(3)), check=output_driven_high,
                                              folder_check=trace_device_kept),
})


# One file claimed by two writers, or written and read: each trace would
# replace the other, or the trace the input. The run is refused, naming both.
def two_traces(first, second):
    return written('traces.cir', 'Two traced logic blocks\nA1 [h] [y] one\nA2 y v dac\nA3 [h] [z] two\nA4 z w dac\n'
                                 'R2 w 0 1k\n.model one d_logic_block def="%s" trace_file=%s\n'
                                 '.model two d_logic_block def="%s" trace_file=%s\n%s.tran 10n 1u\n.end\n'
                   % (DEFINITION, first, DEFINITION, second, BRIDGE))


def traced_source(block_first):
    """A logic block tracing into the file a digital source reads, the
    block's instance line after the source's or before it."""
    source, block = 'A1 [a] vec\n', 'A2 [a] [y] blk\n'

    def write(folder):
        with open(os.path.join(folder, 'vec.in'), 'w') as f:
            f.write(VECTORS)
        return written('traced_source.cir', 'A source and a block tracing into its file\n%sA3 y v dac\n'
                                            '.model vec d_source input_file=vec.in\n'
                                            '.model blk d_logic_block def="port i in[0]; port y out[0]; y = i;" '
                                            'trace_file=vec.in\n%s.tran 10n 1u\n.end\n'
                       % (block + source if block_first else source + block, BRIDGE))(folder)
    return write


VECTORS = '* time a\n0 0\n100n 1\n'
NEVER_REPLACED = ": a run's outputs never replace its inputs or one another"


def file_unchanged(name, text):
    def check(folder, _):
        with open(os.path.join(folder, name)) as f:
            if f.read() != text:
                raise AssertionError('%s was changed' % name)
    return check


for tag, second in {'same': 't.txt', 'dotted': './t.txt'}.items():
    CASES['hostile_digital_two_traces_' + tag] = Case(
        two_traces('t.txt', second), exit_code=1, data_file=None,
        message="The trace file '%s' of logic block 'A3' is the run's trace file of logic block 'A1' too%s"
                % (second, NEVER_REPLACED))
for tag, block_first in {'source_first': False, 'block_first': True}.items():
    CASES['hostile_digital_trace_on_source_file_' + tag] = Case(
        traced_source(block_first), exit_code=1, data_file=None,
        message="The trace file 'vec.in' of logic block 'A2' is a file the run reads (its digital source input file)"
                + NEVER_REPLACED, folder_check=file_unchanged('vec.in', VECTORS))


def pulse_netlist(parameters):
    return 'Digital pulse\nA1 d pulse\nA2 d v dac\n.model pulse d_pulse %s\n%s.tran 10n 1u\n.end\n' % (
        parameters, BRIDGE)


def oscillator_netlist(frequency):
    return ('Controlled oscillator\nV1 c 0 0.5\nA1 c d osc\nA2 d v dac\n'
            '.model osc d_osc cntl_array=[0 1] freq_array=[1k %s]\n%s.tran 10n 1u\n.end\n' % (frequency, BRIDGE))




def deep_expression(folder):
    """A definition file of one expression of 100,000 terms."""
    with open(os.path.join(folder, 'deep.ldf'), 'w') as f:
        f.write('port i in[0];\nport o out[0];\no = i' + ' & i' * 99999 + ';\n')
    return written('deep.cir', 'A deep expression\nA1 [h] [y] blk\nA2 y v dac\n'
                               '.model blk d_logic_block file=deep.ldf\n' + BRIDGE + '.tran 10n 1u\n.end\n')(folder)


# Timing the engine cannot run, and a definition the walks over it cannot take.
REFUSED = {
    'pulse_period_below_resolution': (
        pulse_netlist('period=1e-300'),
        "Digital pulse 'A1': the high time 5e-301 s and the low time 5e-301 s must each be at least the event "
        "resolution digMinTime = 1e-12 s"),
    'pulse_width_below_resolution': (
        pulse_netlist('period=1u width=1e-15'),
        "Digital pulse 'A1': the high time 1e-15 s and the low time 1e-06 s must each be at least the event "
        "resolution digMinTime = 1e-12 s"),
    'pulse_negative_delay': (pulse_netlist('delay=-1u'),
                             "Digital pulse 'A1': the initial delay -1e-06 s may not be negative"),
    'oscillator_beyond_resolution': (
        oscillator_netlist('1e300'),
        "Controlled oscillator 'A1': the frequency 1e+300 Hz of freq_array has a period below the event "
        "resolution digMinTime = 1e-12 s"),
    'logic_expression_too_deep': (deep_expression, 'Model blk:    Bad logic definition'),
}
for name, (netlist, message) in REFUSED.items():
    CASES['hostile_digital_' + name] = Case(netlist if callable(netlist) else written(name + '.cir', netlist),
                                            exit_code=1, data_file=None, message=message)
