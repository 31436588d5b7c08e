"""End-to-end cases of the optimiser. A divider of 1 V over rtop and 1 kOhm
gives v(out) = 1k/(rtop + 1k), so the goal v(out) = 0.25 V is met at
rtop = 3 kOhm. The netlist form (".optimiser" with ".optspec") rebuilds and
runs the circuit once per trial; its last trial lies at the optimum. The
sweep form ("SWEEP opt") runs one step per trial and reports the best one.
Steps of many points (an AC sweep, a transient) have goals that reduce each
step to one value, valued on that step's own data: an RC low-pass of 1 nF
has the gain 0.5 at 100 kHz with R = sqrt(3)/(2 pi 100k 1n), and an RC step
reaches 0.5 V at 1 us with the resistor that the closed form of its ramped
step gives; the transient's data file holds its steps."""
import math
import re

from netlist_checks import Case, column

RTOP = 3000.0
C1 = 1e-9
R_GAIN_HALF = math.sqrt(3) / (2 * math.pi * 1e5 * C1)
RAMP = 1e-9  # the source's rise from 0 to 1 V


def ramped_step(t, tau):
    """v(out) of the RC at t after the source's ramp of RAMP to 1 V."""
    return 1 - tau / RAMP * math.expm1(RAMP / tau) * math.exp(-t / tau)


def resistor_half_at_1us():
    """The resistor for which the ramped step is 0.5 V at 1 us, by bisection."""
    low, high = 100.0, 100e3
    for _ in range(100):
        middle = (low + high) / 2
        low, high = (middle, high) if ramped_step(1e-6, middle * C1) > 0.5 else (low, middle)
    return (low + high) / 2


def check_last_trial(plots):
    out = column(plots[-1], 'v(out)', 'out')[-1]
    if abs(out - 0.25) > 0.001:
        raise AssertionError('v(out) %r at the last trial, expected 0.25 within the goal' % out)


def check_sweep_steps(plots):
    """One point per trial: the first with the netlist's 1k, the last at the optimum."""
    out = column(plots[-1], 'v(out)', 'out')
    if len(out) < 5:
        raise AssertionError('%d steps: a search takes more' % len(out))
    if abs(out[0] - 0.5) > 1e-12:
        raise AssertionError('step 1 has v(out) %r, expected 0.5 with the netlist value 1k' % out[0])
    if abs(out[-1] - 0.25) > 0.001:
        raise AssertionError('last step has v(out) %r, expected 0.25' % out[-1])


def report_check(name, expected):
    """The sweep's report: its best step has the fit near 0 and the parameter
    at `expected` within 1e-3."""
    def check(text):
        found = re.search(r'Optimiser Results.*?Best result: step (\d+), fit=(\S+)\s+Parameter values:\s+%s=(\S+)'
                          % name, text, re.S)
        if not found:
            raise AssertionError('no optimiser report in the list file')
        if int(found.group(1)) < 2 or abs(float(found.group(3)) / expected - 1) > 1e-3:
            raise AssertionError('best step %s with %s=%s, expected %r' % (found.group(1), name, found.group(3),
                                                                          expected))
        if float(found.group(2)) > 1e-4:
            raise AssertionError('best fit %s, expected near 0' % found.group(2))
    return check


def value_at(times, values, t):
    """The values interpolated linearly at t."""
    for k in range(1, len(times)):
        if times[k - 1] <= t <= times[k]:
            share = (t - times[k - 1]) / (times[k] - times[k - 1])
            return values[k - 1] + share * (values[k] - values[k - 1])
    raise AssertionError('%g lies outside the times %g to %g' % (t, times[0], times[-1]))


def check_transient_steps(plots):
    """The data file holds the trials one after the other, each from 0 to
    2 us: the first at the netlist's 1k, the last at the goal."""
    plot = plots[0]
    times, out = column(plot, 'time'), column(plot, 'v(out)', 'out')
    starts = [k for k, t in enumerate(times) if t == 0.0]
    if len(starts) < 5 or starts[0] != 0 or 'stepped' not in plot['flags']:
        raise AssertionError('%d steps (flags "%s"): a search takes more' % (len(starts), plot['flags']))
    steps = [(times[a:b], out[a:b]) for a, b in zip(starts, starts[1:] + [len(times)])]
    if any(abs(t[-1] - 2e-6) > 1e-15 for t, _ in steps):
        raise AssertionError('a step does not end at 2 us: %r' % [t[-1] for t, _ in steps])
    first, last = value_at(*steps[0], 1e-6), value_at(*steps[-1], 1e-6)
    if abs(first - ramped_step(1e-6, 1e3 * C1)) > 1e-3:
        raise AssertionError('step 1 has v(out) %r at 1 us, expected %r with 1k' % (first, ramped_step(1e-6, 1e-6)))
    if abs(last - 0.5) > 1e-3:
        raise AssertionError('the last step has v(out) %r at 1 us, expected 0.5' % last)


CASES = {
    'optimiser_divider_op': Case('divider_op.cir', check=check_last_trial),
    'optimiser_divider_sweep_dc': Case('divider_sweep_dc.cir', check=check_sweep_steps,
                                       list_check=report_check('rtop', RTOP)),
    'optimiser_rc_sweep_ac': Case('rc_sweep_ac.cir', list_check=report_check('rr', R_GAIN_HALF)),
    'optimiser_rc_sweep_tran': Case('rc_sweep_tran.cir', check=check_transient_steps,
                                    list_check=report_check('rr', resistor_half_at_1us())),
}
