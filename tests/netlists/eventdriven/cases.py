"""End-to-end cases of the event-driven side: an analogue sine turned into
digital edges by a bridge, inverted by a gate and driven back into an RC by
a bridge, against the closed-form RC response of the ramped edges; a
triangle through a Schmitt trigger (its hysteresis); the load that digital
inputs put on a bridge's analogue input, also with equal output levels; the
sine circuit again with the gate straight on the analogue nodes, through
implicit bridges; the messages on logic families that meet at a node; the
digital sources (pulse, controlled oscillator, vector file) and a state
machine from a state file, seen through bridges into resistors, with the
messages on their faulty files and arrays."""
import math

from netlist_checks import Case, check_close, column, only_plot

TAU = 1e-6          # 1 kOhm with 1 nF
HIGH = 5.0          # the driving bridge's high level
RAMP = 1e-9         # its rise and fall time
# Bridge 1 ns, then the inverter: 2 ns plus 100 Ohm into the 1 pF input of the driving bridge.
DELAY = 1e-9 + 2e-9 + 100 * 1e-12
PERIOD = 1e-6


def ramp_response(x):
    """The RC's response to a unit ramp over RAMP that starts at x = 0."""
    if x <= 0:
        return 0.0
    if x < RAMP:
        return (x + TAU * math.expm1(-x / TAU)) / RAMP
    return 1 - TAU / RAMP * (math.exp(-(x - RAMP) / TAU) - math.exp(-x / TAU))


def edges(end):
    """The driving bridge's level changes: the sine crosses 0.5 V upwards at
    1/12 of each period and downwards at 5/12; the inverter turns each into
    the opposite edge."""
    out = []
    k = 0
    while k * PERIOD < end:
        out.append((k * PERIOD + PERIOD / 12 + DELAY, -HIGH))
        out.append((k * PERIOD + 5 * PERIOD / 12 + DELAY, HIGH))
        k += 1
    return out


def check_sine_inverter_rc(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if times[-1] < 2e-6 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s, expected 2 us' % times[-1])
    changes = edges(times[-1])
    for t, v in zip(times, column(plot, 'v(out)', 'out')):
        expected = HIGH + sum(step * ramp_response(t - at) for at, step in changes)
        # An edge placed within 0.2 ns (the bridge's time tolerance and more)
        # moves the output by at most 5 V / 1 us x 0.2 ns.
        check_close('v(out) at %g s' % t, v, expected, 0.0, 1e-3)


def check_schmitt_triangle(plots):
    """The input rises from 0 to 1 V in 1 us and falls back: the trigger
    goes high at 0.7 V on the way up (0.7 us) and low at 0.3 V on the way
    down (1.7 us), each after its 1 ns delay and the bridge's 1 ns ramp."""
    plot = only_plot(plots, 'transient')
    for t, v in zip(column(plot, 'time'), column(plot, 'v(drv)', 'drv')):
        if 0.7e-6 <= t <= 0.702e-6 or 1.7e-6 <= t <= 1.702e-6:
            continue  # on a ramp
        high = 0.702e-6 < t < 1.7e-6
        check_close('v(drv) at %g s' % t, v, 5.0 if high else 0.0, 0.0, 1e-4)


def check_bridge_load(plots):
    """5 V through 1 kOhm into each bridge. An inverter's input sinks 1 mA at
    the low level and sources 1 mA at the high one: with levels 0 and 5 V the
    bridge draws -1 mA + 0.4 mS x v, so v = 6 V / 1.4; with equal levels the
    line has no slope and the bridge draws the mean of the two, 0."""
    plot = only_plot(plots, 'operating point')
    check_close('v(a)', column(plot, 'v(a)', 'a')[0], 6.0 / 1.4, 1e-9, 1e-9)
    check_close('v(b)', column(plot, 'v(b)', 'b')[0], 5.0, 1e-9, 1e-9)


def check_family_warning(text):
    if "*** WARNING *** Poor compatibility between inputs and outputs at node 'q'" not in text:
        raise AssertionError('the list file lacks the family warning')


CASES = {
    'eventdriven_sine_inverter_rc_tran': Case('sine_inverter_rc_tran.cir', check=check_sine_inverter_rc),
    'eventdriven_schmitt_triangle_tran': Case('schmitt_triangle_tran.cir', check=check_schmitt_triangle),
    'eventdriven_bridge_load_op': Case('bridge_load_op.cir', check=check_bridge_load),
    'eventdriven_sine_inverter_implicit_tran': Case('sine_inverter_implicit_tran.cir',
                                                    check=check_sine_inverter_rc),
    'eventdriven_family_warning_op': Case('family_warning_op.cir', message='There are warnings',
                                          list_check=check_family_warning),
    'eventdriven_family_error_op': Case('family_error_op.cir', exit_code=1, data_file=None,
                                        message="Incompatible inputs and outputs at node 'q'"),
}


def level_check(node, level_at, skips):
    """v(node) at every point against level_at(t), except within the
    intervals of `skips` (the ramps of the bridge)."""
    def check(plots):
        plot = only_plot(plots, 'transient')
        for t, v in zip(column(plot, 'time'), column(plot, 'v(%s)' % node, node)):
            if any(a <= t <= b for a, b in skips):
                continue
            check_close('v(%s) at %g s' % (node, t), v, level_at(t), 0.0, 1e-4)
    return check


US = 1e-6
NS = 1e-9
PULSE_DELAY = 1e-11  # the pulse's own delay of every change


def pulse_level(t):
    """delay 1 us, period 10 us, duty 0.3: high from 1 to 4 us of each period."""
    phase = (t - PULSE_DELAY - 1 * US) % (10 * US)
    return HIGH if t > 1 * US + PULSE_DELAY and phase < 3 * US else 0.0


PULSE_EDGES = [(k * 10 * US + e + PULSE_DELAY, k * 10 * US + e + PULSE_DELAY + 2 * NS)
               for k in range(3) for e in (1 * US, 4 * US)]


def crossings(times, values, level, rising):
    """The times at which the values cross `level` upwards (or downwards),
    interpolated linearly."""
    found = []
    for k in range(1, len(times)):
        a, b = values[k - 1], values[k]
        if (rising and a < level <= b) or (not rising and a > level >= b):
            found.append(times[k - 1] + (times[k] - times[k - 1]) * (level - a) / (b - a))
    return found


def check_oscillators(plots):
    """Control 0.5 V gives 1.5 kHz and 2 V gives 3 kHz (cntl_array [0 1],
    freq_array [1e3 2e3]). From phase 0 the output is low for the first
    half cycle: it rises at (k + 1/2) / f plus the 1 us rise delay and falls
    at (k + 1) / f plus the 2 us fall delay; the bridge's 1 ns ramp passes
    2.5 V half-way.
    The third starts at phase 3/4 (-90 degrees) and is high for the last
    quarter of each cycle: it rises at once (the smallest event step, 1 ps,
    after the start), then at whole cycles, and falls at 1/4 cycle after
    each whole one."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    end = times[-1]
    for node, f, rise, fall in (('d1', 1.5e3, 0.5, 1.0), ('d2', 3e3, 0.5, 1.0), ('d3', 1.5e3, 1e-12 * 1.5e3, 0.25)):
        values = column(plot, 'v(%s)' % node, node)
        check_close('v(%s) at 0' % node, values[0], 0.0, 0.0, 1e-6)
        for rising, start, delay in ((True, rise, 1 * US), (False, fall, 2 * US)):
            expected = []
            k = 0
            while (start + k) / f + delay + 1 * NS < end:
                expected.append((start + k) / f + delay + 0.5 * NS)
                k += 1
            found = crossings(times, values, HIGH / 2, rising)
            if len(found) != len(expected):
                raise AssertionError('%s: %d %s edges %r, expected %r' % (node, len(found),
                                     'rising' if rising else 'falling', found, expected))
            for got, want in zip(found, expected):
                check_close('%s edge at %g s' % (node, want), got, want, 0.0, 2 * NS)


def ramp_phase_time(phase):
    """When the phase reaches `phase` cycles: the frequency rises from 1 to
    2 kHz over the first millisecond (1000 t + 5e5 t^2 cycles, 1.5 at 1 ms),
    then holds at 2 kHz."""
    if phase <= 1.5:
        return (-1000 + math.sqrt(1e6 + 2e6 * phase)) / 1e6
    return 1e-3 + (phase - 1.5) / 2e3


def check_oscillator_ramp(plots):
    """Edges where the phase integrated over the ramping control reaches
    k + 1/2 (rising) and k + 1 (falling), each 1 us late."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    values = column(plot, 'v(d)', 'd')
    for rising, phases in ((True, (0.5, 1.5, 2.5)), (False, (1.0, 2.0, 3.0))):
        expected = [ramp_phase_time(p) + 1 * US + 0.5 * NS for p in phases]
        found = crossings(times, values, HIGH / 2, rising)
        if len(found) != len(expected):
            raise AssertionError('%d %s edges %r, expected %r' % (len(found), 'rising' if rising else 'falling',
                                                                 found, expected))
        for got, want in zip(found, expected):
            check_close('edge at %g s' % want, got, want, 0.0, 5 * NS)


def check_oscillator_sweep(plots):
    """Control 0 to 1 V over 1 ms with freq_array [1e3 1e5]: the frequency
    1 kHz + 9.9e7 Hz/s t, the phase 1000 t + 4.95e7 t^2 cycles (50.5 at the
    end). The steps are free, so each rising edge (phase k + 1/2, no delay)
    must lie within the oscillator's phase tolerance, 10 degrees, of it."""
    plot = only_plot(plots, 'transient')
    found = crossings(column(plot, 'time'), column(plot, 'v(d)', 'd'), HIGH / 2, True)
    if len(found) != 50:
        raise AssertionError('%d rising edges, expected 50' % len(found))
    for k, got in enumerate(found):
        want = (-1000 + math.sqrt(1e6 + 4 * 4.95e7 * (k + 0.5))) / (2 * 4.95e7)
        error = (got - want) * (1e3 + 9.9e7 * want)
        if abs(error) > 10 / 360:
            raise AssertionError('edge %d at %g s, expected %g s: %g cycles off' % (k, got, want, error))


CLOCK_EDGES = [0.5 * US + k * US + PULSE_DELAY for k in range(6)]
COUNT_DELAY = 10 * NS


def counter_bit(bit):
    def level(t):
        count = sum(1 for e in CLOCK_EDGES if t > e + COUNT_DELAY)
        return HIGH if (count % 4) >> bit & 1 else 0.0
    return level


COUNTER_SKIPS = [(e + COUNT_DELAY, e + COUNT_DELAY + 2 * NS) for e in CLOCK_EDGES]

# The rows of vectors.in: each lands on its time (no output resistance, and
# the source's resolution as delay); 1z drives the bridge at high impedance,
# 1 mS towards the middle of its levels against the 1 kOhm: 1.25 V.
SOURCE_ROWS = [(0.0, 0.0), (1 * US, HIGH), (1.5 * US, 0.0), (3 * US, 1.25), (4 * US, HIGH)]


def source_level(t):
    return [v for at, v in SOURCE_ROWS if at <= t][-1]


SOURCE_SKIPS = [(at, at + 3 * NS) for at, _ in SOURCE_ROWS[1:]]

CASES.update({
    'eventdriven_pulse_tran': Case('pulse_tran.cir', check=level_check('drv', pulse_level, PULSE_EDGES)),
    'eventdriven_oscillator_tran': Case('oscillator_tran.cir', check=check_oscillators),
    'eventdriven_oscillator_ramp_tran': Case('oscillator_ramp_tran.cir', check=check_oscillator_ramp),
    'eventdriven_oscillator_sweep_tran': Case('oscillator_sweep_tran.cir', check=check_oscillator_sweep),
    'eventdriven_oscillator_short_array_op': Case(
        'oscillator_short_array_op.cir', exit_code=1, data_file=None,
        message="Controlled oscillator 'A1': cntl_array and freq_array need at least 2 values each"),
    'eventdriven_state_counter_q0_tran': Case('state_counter_tran.cir', files=['counter.in'],
                                              check=level_check('v0', counter_bit(0), COUNTER_SKIPS)),
    'eventdriven_state_counter_q1_tran': Case('state_counter_tran.cir', files=['counter.in'],
                                              check=level_check('v1', counter_bit(1), COUNTER_SKIPS)),
    'eventdriven_state_bad_file_op': Case(
        'state_bad_file_op.cir', files=['continuation_first.in'], exit_code=1, data_file=None,
        message="Cannot read state file 'continuation_first.in' for state machine 'A2': line 2: a continuation "
                "line comes before any state's full line"),
    'eventdriven_source_tran': Case('source_tran.cir', files=['vectors.in'],
                                    check=level_check('drv', source_level, SOURCE_SKIPS)),
    'eventdriven_source_bad_file_op': Case(
        'source_bad_file_op.cir', files=['same_time.in'], exit_code=1, data_file=None,
        message="Bad format for digital source input file 'same_time.in'\nNon monotonic time value at line "
                "number 4"),
})
