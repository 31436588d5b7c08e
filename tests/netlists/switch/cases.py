"""End-to-end cases of the voltage-controlled switch: its on and off
resistances and the three conductance laws, the hysteresis band, the delays
and ramps with their breakpoints, no chattering in the hysteresis band, a
relaxation oscillator built from it, and the currents and power the
operating-point listing reads back, after an operating point alone and at
transient snapshots, with the AC analysis that follows an operating point."""
import math

from netlist_checks import Case, check_close, column, only_plot
from op_tables import operating_point_tables

RON, ROFF = 10.0, 1e6
R_LOAD = 1e3


def law_conductance(law, vc, von=1.0, voff=0.0):
    """The switch conductance of the on/off-threshold law at vc."""
    g_on, g_off = 1 / RON, 1 / ROFF
    x = min(1.0, max(0.0, (vc - voff) / (von - voff)))
    if law == 'linear conductance':
        return g_off + x * (g_on - g_off)
    if law == 'linear resistance':
        return 1 / (ROFF + x * (RON - ROFF))
    if x in (0.0, 1.0):
        return g_on if x else g_off
    xc = x - 0.5
    log_mid = -0.5 * math.log(g_on * g_off)
    log_span = math.log(g_off / g_on)
    return math.exp(-log_mid - log_span * xc * (1.5 - 2 * xc * xc))


def check_laws(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vc', 'v-sweep', 'v(vc)')
    if len(sweep) != 41:
        raise AssertionError('%d points, expected 41' % len(sweep))
    laws = [('smooth', 'smooth', 1.0, 0.0), ('linearg', 'linear conductance', 1.0, 0.0),
            ('linearr', 'linear resistance', 0.0, 1.0)]
    for node, law, von, voff in laws:
        for vc, v in zip(sweep, column(plot, 'v(%s)' % node, node)):
            g = law_conductance(law, vc, von, voff)
            check_close('%s law: v(%s) at vc = %g' % (law, node, vc), v, 1 / (1 + R_LOAD * g), 1e-9)


def switching_times(times, out, level=0.5):
    """The times at which the output crosses `level`, downwards (the switch
    turning on) and upwards (turning off)."""
    on, off = [], []
    for i in range(1, len(out)):
        if out[i - 1] > level >= out[i]:
            on.append(times[i])
        elif out[i - 1] < level <= out[i]:
            off.append(times[i])
    return on, off


OFF_LEVEL = 1e6 / (1e6 + R_LOAD)
ON_LEVEL = 1 / (1 + R_LOAD)


def check_hysteresis(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    on, off = switching_times(times, out)
    if len(on) != 1 or len(off) != 1:
        raise AssertionError('switched on at %s and off at %s, expected once each' % (on, off))
    # On when the rising control passes vt + vh = 0.7 V at 0.7 ms, off when the
    # falling one passes vt - vh = 0.3 V at 1.7 ms: within the crossing
    # tolerance of 10 ps and the 1 ns ramp.
    check_close('switched on at', on[0], 0.7e-3, 0.0, 1.1e-9)
    check_close('switched off at', off[0], 1.7e-3, 0.0, 1.1e-9)
    for t, v in zip(times, out):
        inside = 0.7e-3 + 1e-9 < t < 1.7e-3
        outside = t < 0.7e-3 or t > 1.7e-3 + 1e-9
        if inside:
            check_close('on level at %g s' % t, v, ON_LEVEL, 1e-9)
        elif outside:
            check_close('off level at %g s' % t, v, OFF_LEVEL, 1e-9)


def value_at(times, values, t, tolerance):
    """The value at the time point within `tolerance` of t, which must exist."""
    near = [v for s, v in zip(times, values) if abs(s - t) <= tolerance]
    if not near:
        raise AssertionError('no time point within %g s of %g s' % (tolerance, t))
    return near[0]


def check_delays(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    # The control passes 0.6 V rising at 60 us and 0.4 V falling at 160 us.
    # Turning on: 10 us of delay, then a ramp of 1 us; turning off: 5 us,
    # then 2 us. Breakpoints put time points at each end of each ramp.
    tolerance = 2e-11
    edges = [(70e-6, OFF_LEVEL), (71e-6, ON_LEVEL), (165e-6, ON_LEVEL), (167e-6, OFF_LEVEL)]
    for t, level in edges:
        check_close('v(out) at the ramp edge %g s' % t, value_at(times, out, t, tolerance), level, 1e-6)
    for t, v in zip(times, out):
        if 71e-6 + tolerance < t < 165e-6 - tolerance:
            check_close('on level at %g s' % t, v, ON_LEVEL, 1e-9)
        elif t < 70e-6 - tolerance or t > 167e-6 + tolerance:
            check_close('off level at %g s' % t, v, OFF_LEVEL, 1e-9)
        elif 70e-6 < t < 71e-6:
            # The smooth law along the on ramp, which starts at the delay after
            # the time point that found the crossing: up to 10 ps after 70 us.
            early = 1 / (1 + R_LOAD * law_conductance_on_ramp((t - 70e-6) / 1e-6))
            late = 1 / (1 + R_LOAD * law_conductance_on_ramp((t - 70e-6 - 1e-11) / 1e-6))
            if not early * (1 - 1e-9) <= v <= late * (1 + 1e-9):
                raise AssertionError('v(out) = %r on the on ramp at %g s, expected between %r and %r'
                                     % (v, t, early, late))


def law_conductance_on_ramp(x):
    """The smooth law at state x of the delay case's switch (ron 1, roff 1 Mohm)."""
    g_on, g_off = 1.0, 1e-6
    xc = min(1.0, max(0.0, x)) - 0.5
    return math.exp(0.5 * math.log(g_on * g_off) - math.log(g_off / g_on) * xc * (1.5 - 2 * xc * xc))


def check_ripple(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    on, off = switching_times(times, out)
    if len(on) != 1 or off:
        raise AssertionError('switched on at %s and off at %s, expected on once and never off' % (on, off))
    # The first time ramp + ripple reaches 0.6 V: bracketed on a 10 ns grid,
    # then bisected.
    def overdrive(t):
        return t / 1e-3 + 0.05 * math.sin(2 * math.pi * 20e3 * t) - 0.6
    high = next(i * 1e-8 for i in range(100000) if overdrive(i * 1e-8) > 0)
    low = high - 1e-8
    for _ in range(40):
        middle = 0.5 * (low + high)
        low, high = (low, middle) if overdrive(middle) > 0 else (middle, high)
    first = high
    check_close('switched on at', on[0], first, 0.0, 2e-9)


def check_oscillator(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    v = column(plot, 'v(c)', 'c')
    tops = [times[i] for i in range(1, len(v) - 1) if v[i - 1] <= v[i] > v[i + 1]]
    bottoms = [times[i] for i in range(1, len(v) - 1) if v[i - 1] >= v[i] < v[i + 1]]
    r, c, vs, ron = 10e3, 100e-9, 10.0, 100.0
    low, high = 4.0, 6.0
    # First charge from 0 to 6 V; then up from 4 V towards 10 V through R1, and
    # down from 6 V towards the divided supply through R1 || ron.
    first = r * c * math.log(vs / (vs - high))
    charge = r * c * math.log((vs - low) / (vs - high))
    v_discharged = vs * ron / (r + ron)
    discharge = (r * ron / (r + ron)) * c * math.log((high - v_discharged) / (low - v_discharged))
    if len(tops) != 6 or len(bottoms) != 6:
        raise AssertionError('%d tops and %d bottoms, expected 6 of each in 3 ms' % (len(tops), len(bottoms)))
    check_close('first top', tops[0], first, 2e-4)
    for k in range(1, len(tops)):
        check_close('period %d' % k, tops[k] - tops[k - 1], charge + discharge, 2e-4)
    for k in range(len(bottoms)):
        # The 4 us discharge takes a few steps of up to 2 us: the capacitor's
        # truncation error, not the switch, sets its accuracy.
        check_close('discharge %d' % k, bottoms[k] - tops[k], discharge, 5e-2)
    for t, value in zip(times, v):
        if not low - 1e-3 <= value <= high + 1e-3 and t > first:
            raise AssertionError('v(c) = %g at %g s, outside the hysteresis band' % (value, t))


# Each loop of readback_loops.inc: the instance, the node between 1k
# from 1 V and the switch, the resistance of one copy and the copies.
READBACK_LOOPS = [
    ('S1', 'b1', 1.0, 1),     # vt/vh, linear in conductance, on
    ('S2', 'b2', 1.0, 1),     # vt/vh, linear in resistance, on
    ('S3', 'b3', 1.0, 1),     # vt/vh, smooth, in the band: on by "ic"
    ('S4', 'b4', 1e6, 1),     # vt/vh, off
    ('S5', 'b5', 1.0, 1),     # von/voff, at von
    ('S6', 'b6', 1 / (1e-6 + 0.5 * (1 - 1e-6)), 1),  # von/voff, linear, half way
    ('X7.S1', 'b7', 1.0, 2),  # vt/vh, a subcircuit of two copies
]


def check_loop_readbacks(what, row, resistance, copies=1):
    """IP and IN (all copies) and Power (one copy) of a switch in series with
    1k from 1 V."""
    current = 1 / (R_LOAD + resistance / copies)
    check_close('%s IP' % what, row['IP'], current, 1e-8)
    check_close('%s IN' % what, row['IN'], -current, 1e-8)
    check_close('%s Power' % what, row['Power'], (current / copies) ** 2 * resistance, 1e-8)


def check_readbacks_listing(text):
    (table,) = operating_point_tables(text, 'Switch')
    for name, _, resistance, copies in READBACK_LOOPS:
        check_loop_readbacks(name, table[name], resistance, copies)


def check_readbacks_ac(plots):
    # The small-signal set-up after the operating point keeps each switch's state.
    plot = only_plot(plots, 'ac analysis')
    for name, node, resistance, copies in READBACK_LOOPS:
        r = resistance / copies
        check_close('v(%s) in AC (%s)' % (node, name), abs(column(plot, 'v(%s)' % node, node)[0]),
                    r / (R_LOAD + r), 1e-9)


def check_readbacks_snapshots(text):
    # S1 is off before 1 us and on after it; S2 the other way round.
    tables = operating_point_tables(text, 'Switch')
    if len(tables) != 2:
        raise AssertionError('%d operating-point listings, expected one per snapshot' % len(tables))
    for snapshot, table, s1, s2 in (('0.5 us', tables[0], 1e6, 1.0), ('5 us', tables[1], 1.0, 1e6)):
        check_loop_readbacks('S1 at %s' % snapshot, table['S1'], s1)
        check_loop_readbacks('S2 at %s' % snapshot, table['S2'], s2)


CASES = {
    'switch_laws_dc': Case('switch_laws_dc.cir', check=check_laws),
    'switch_hysteresis_tran': Case('switch_hysteresis_tran.cir', check=check_hysteresis),
    'switch_delay_tran': Case('switch_delay_tran.cir', check=check_delays),
    'switch_ripple_tran': Case('switch_ripple_tran.cir', check=check_ripple),
    'switch_oscillator_tran': Case('switch_oscillator_tran.cir', check=check_oscillator),
    'switch_readbacks_op': Case('switch_readbacks_op.cir', files=['readback_loops.inc'],
                                list_check=check_readbacks_listing),
    'switch_readbacks_ac': Case('switch_readbacks_ac.cir', files=['readback_loops.inc'], check=check_readbacks_ac),
    'switch_readbacks_tran': Case('switch_readbacks_tran.cir', list_check=check_readbacks_snapshots),
}
