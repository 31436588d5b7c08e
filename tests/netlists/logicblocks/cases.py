"""End-to-end cases of the logic block d_logic_block: a counter on the
rising edges of a clock (its definition inline and from a file), a counter
with asynchronous set and reset, the trace file's roll-back note when the
analogue side shortens a step, a definition that reaches pins the instance
does not have, and a definition that does not compile."""
import os

from netlist_checks import Case, check_close, column, analogue_plot

# The clock's 0.5 V crossings, then the bridge's 1 ns to the block.
EDGE = 5.05e-9 + 1e-9
PERIOD = 20e-9
# After an edge the pins change 1 ns (register) + 2 ns (port) + 0.1 ns
# (100 Ohm into the bridge's 1 pF) later, and the bridge ramps 0.1 ns.
SETTLE = 1e-9 + 2e-9 + 0.1e-9 + 0.1e-9


def check_counter(plots):
    plot = analogue_plot(plots, 'transient')
    times = column(plot, 'time')
    bits = [column(plot, 'v(a%d)' % i, 'a%d' % i) for i in range(4)]
    checked = 0
    for n, t in enumerate(times):
        since = (t - EDGE) % PERIOD
        if t > EDGE and SETTLE - 0.5e-9 < since < SETTLE + 0.5e-9:
            continue  # on an edge of the outputs
        count = 0 if t < EDGE + SETTLE else int((t - EDGE - SETTLE) // PERIOD) + 1
        for i in range(4):
            check_close('bit %d at %g s' % (i, t), bits[i][n], (count >> i) & 1, 0.0, 1e-5)
        checked += 1
    if checked < 50:
        raise AssertionError('only %d points away from the edges' % checked)


def check_set_reset(plots):
    """Clock edges at 6.05 ns + k 20 ns count up; set is high from 31.05 ns
    to 51.05 ns and gives 3 after the 1 ns asynchronous delay; reset is high
    from 41.05 ns to 61.05 ns and wins over set: 0, also through the clock
    edge at 46.05 ns; the counting resumes at the edge at 66.05 ns."""
    plot = analogue_plot(plots, 'transient')
    expected = [(18e-9, 1), (30e-9, 2), (38e-9, 3), (48e-9, 0), (60e-9, 0), (75e-9, 1), (95e-9, 2)]
    times = column(plot, 'time')
    a0, a1 = column(plot, 'v(a0)', 'a0'), column(plot, 'v(a1)', 'a1')
    for at, value in expected:
        n = min(range(len(times)), key=lambda k: abs(times[k] - at))
        check_close('v(a0) at %g s' % times[n], a0[n], value & 1, 0.0, 1e-5)
        check_close('v(a1) at %g s' % times[n], a1[n], value >> 1, 0.0, 1e-5)


def check_rollback_trace(folder, _output):
    with open(os.path.join(folder, 'roll.trace')) as f:
        text = f.read()
    if not text.startswith('Trace File A2\n\nTime\t\tq\to\n'):
        raise AssertionError('the trace file begins %r' % text[:40])
    if '\nRoll back to ' not in text:
        raise AssertionError('no roll-back noted in the trace file')
    # After each roll-back the register still toggles once per clock edge:
    # the values of q in the lines that follow alternate in runs.
    lines = [l.split('\t') for l in text.splitlines()[4:] if l and not l.startswith('Roll')]
    values = [int(l[1]) for l in lines if len(l) == 3]
    changes = sum(1 for a, b in zip(values, values[1:]) if a != b)
    if changes != 5:
        raise AssertionError('q changes %d times, expected 5 (one per edge)' % changes)


CASES = {
    'logicblocks_counter_tran': Case('counter_tran.cir', check=check_counter),
    'logicblocks_counter_file_tran': Case('counter_file_tran.cir', check=check_counter, files=['counter.ldef']),
    'logicblocks_set_reset_tran': Case('set_reset_tran.cir', check=check_set_reset),
    'logicblocks_rollback_tran': Case('rollback_tran.cir', folder_check=check_rollback_trace),
    'logicblocks_ports_too_small_tran': Case('ports_too_small_tran.cir', exit_code=1, data_file=None,
                                             message="Ports too small for logic definition of instance 'A2'"),
    'logicblocks_compile_error_tran': Case('compile_error_tran.cir', exit_code=1, data_file=None,
                                           message='Model blk: "x = y"\n   Local variable \'y\' has not been assigned\n\n'
                                                   '"q = (x + 1"\n   Mismatched parentheses in expression\n'),
}
