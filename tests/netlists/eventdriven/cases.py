"""End-to-end cases of the event-driven side: an analogue sine turned into
digital edges by a bridge, inverted by a gate and driven back into an RC by
a bridge, against the closed-form RC response of the ramped edges; a
triangle through a Schmitt trigger (its hysteresis); the load that digital
inputs put on a bridge's analogue input, also with equal output levels; the
sine circuit again with the gate straight on the analogue nodes, through
implicit bridges; the sine through a chain of inverters so long that each
edge is still on its way when the next crossing makes the transient cut a
step back (the events it ran past the shorter step are undone), against the
same closed form as with steps shorter than the chain's delays; a pulse's
rising edges passed through a digital capacitor for its hold time; the
messages on logic families that meet at a node; the digital nodes' vectors
in the data file, each a plot of its own with its value changes as steps at
their times, in a transient and against a DC sweep, and the engine's counts
in the list file; a controlled oscillator clocking a counter of flip-flops
into a converter and an RC (its staircase); the code tables of the data converters, and an
analogue-to-digital converter that ignores clock edges closer than
min_clock; storage models with sizes they refuse; the digital sources
(pulse, controlled oscillator, vector file) and a state machine from a
state file, seen through bridges into resistors, with the messages on
their faulty files and arrays."""
import math
import os

from netlist_checks import Case, check_close, column, netlist_text, analogue_plot

TAU = 1e-6          # 1 kOhm with 1 nF
HIGH = 5.0          # the driving bridge's high level
RAMP = 1e-9         # its rise and fall time
# Bridge 1 ns, then the inverter: 2 ns plus 100 Ohm into the 1 pF input of the driving bridge.
DELAY = 1e-9 + 2e-9 + 100 * 1e-12
# Bridge 1 ns, then 101 inverters of 5 ns with no output resistance.
CHAIN_DELAY = 1e-9 + 101 * 5e-9
PERIOD = 1e-6


def event_plot(plots, name):
    """The plot of the digital node `name`: its x values and its values."""
    found = [p for p in plots if len(p['variables']) == 2 and p['variables'][1] == name]
    if len(found) != 1:
        raise AssertionError('expected one plot of the digital node %s, found %d' % (name, len(found)))
    return column(found[0], found[0]['variables'][0]), column(found[0], name)


def levels(xs, ys, start, end):
    """The node's changes as (time, new value) from its step-shaped vector:
    the value at `start`, then per change the old value at its time and the
    new one 1 ps later, and the last value again at `end`."""
    check_close('first x', xs[0], start, 0.0, 1e-18)
    check_close('last x', xs[-1], end, 1e-12)
    if len(xs) % 2 or ys[-1] != ys[-2]:
        raise AssertionError('not steps held to the end: %r %r' % (xs, ys))
    changes = [(None, ys[0])]
    for k in range(1, len(xs) - 1, 2):
        if ys[k] != ys[k - 1] or ys[k + 1] == ys[k]:
            raise AssertionError('no step at %g: %r' % (xs[k], ys))
        check_close('width of the step at %g' % xs[k], xs[k + 1] - xs[k], 1e-12, 0.0, 1e-15)
        if xs[k] < xs[k - 1]:
            raise AssertionError('x goes back from %r to %r' % (xs[k - 1], xs[k]))
        changes.append((xs[k], ys[k + 1]))
    return changes


def check_pulse_inverter_vectors(plots):
    """The pulse crosses 2.5 V at 1.0005 us and 3.0015 us; the bridge turns
    each crossing into a change of d after its 10 ns rise and 20 ns fall
    delay (placed within its 0.1 ns time tolerance), and the inverter
    follows 4 ns (falling) and 3 ns (rising) later exactly."""
    if 'd' in analogue_plot(plots, 'transient')['variables']:
        raise AssertionError('a digital node among the points of the analogue vectors')
    d = levels(*event_plot(plots, 'd'), 0.0, 5e-6)
    dn = levels(*event_plot(plots, 'dn'), 0.0, 5e-6)
    if [v for _, v in d] != [0.0, 1.0, 0.0] or [v for _, v in dn] != [1.0, 0.0, 1.0]:
        raise AssertionError('values of d %r and dn %r' % (d, dn))
    for (at, _), crossing, delay in zip(d[1:], (1.0005e-6, 3.0015e-6), (10e-9, 20e-9)):
        check_close('change of d', at, crossing + delay, 0.0, 0.2e-9)
    check_close('fall of dn', dn[1][0] - d[1][0], 4e-9, 0.0, 1e-15)
    check_close('rise of dn', dn[2][0] - d[2][0], 3e-9, 0.0, 1e-15)


def check_ramp_inverter_vectors(plots):
    """The bridge reads 0 up to 1.2 V, 1 from 2.7 V and unknown (0.5)
    between: at the sweep's points 0, 0.5 ... 5 V it changes at 1.5 V and
    3 V; the inverter keeps the unknown state."""
    d = levels(*event_plot(plots, 'd'), 0.0, 5.0)
    dn = levels(*event_plot(plots, 'dn'), 0.0, 5.0)
    if d != [(None, 0.0), (1.5, 0.5), (3.0, 1.0)] or dn != [(None, 1.0), (1.5, 0.5), (3.0, 0.0)]:
        raise AssertionError('changes of d %r and dn %r' % (d, dn))


def check_event_counts(text):
    """Two instances, the bridge's output and the inverter's input and
    output on two nodes."""
    for line in ('EVT outputs = 2', 'EVT ports = 3', 'EVT instances = 2', 'EVT nodes = 2'):
        if line not in text.splitlines():
            raise AssertionError('the list file lacks "%s"' % line)


def ramp_response(x):
    """The RC's response to a unit ramp over RAMP that starts at x = 0."""
    if x <= 0:
        return 0.0
    if x < RAMP:
        return (x + TAU * math.expm1(-x / TAU)) / RAMP
    return 1 - TAU / RAMP * (math.exp(-(x - RAMP) / TAU) - math.exp(-x / TAU))


def edges(end, delay):
    """The driving bridge's level changes: the sine crosses 0.5 V upwards at
    1/12 of each period and downwards at 5/12; an odd number of inverters
    turns each into the opposite edge."""
    out = []
    k = 0
    while k * PERIOD < end:
        out.append((k * PERIOD + PERIOD / 12 + delay, -HIGH))
        out.append((k * PERIOD + 5 * PERIOD / 12 + delay, HIGH))
        k += 1
    return out


def rc_of_inverted_sine(delay):
    def check(plots):
        plot = analogue_plot(plots, 'transient')
        times = column(plot, 'time')
        if times[-1] < 2e-6 * (1 - 1e-9):
            raise AssertionError('the run ends at %g s, expected 2 us' % times[-1])
        changes = edges(times[-1], delay)
        for t, v in zip(times, column(plot, 'v(out)', 'out')):
            expected = HIGH + sum(step * ramp_response(t - at) for at, step in changes)
            # An edge placed within 0.2 ns (the bridge's time tolerance and more)
            # moves the output by at most 5 V / 1 us x 0.2 ns.
            check_close('v(out) at %g s' % t, v, expected, 0.0, 1e-3)
    return check


check_sine_inverter_rc = rc_of_inverted_sine(DELAY)


def check_schmitt_triangle(plots):
    """The input rises from 0 to 1 V in 1 us and falls back: the trigger
    goes high at 0.7 V on the way up (0.7 us) and low at 0.3 V on the way
    down (1.7 us), each after its 1 ns delay and the bridge's 1 ns ramp."""
    plot = analogue_plot(plots, 'transient')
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
    plot = analogue_plot(plots, 'operating point')
    check_close('v(a)', column(plot, 'v(a)', 'a')[0], 6.0 / 1.4, 1e-9, 1e-9)
    check_close('v(b)', column(plot, 'v(b)', 'b')[0], 5.0, 1e-9, 1e-9)


def check_digital_cap_pulse(plots):
    """The pulse crosses 0.5 V upwards at 50.5 ns and 1.0505 us; the bridge
    passes it after 1 ns. The capacitor puts each rising edge strongly on
    the pulled-down node after the smallest event delay (1 ps) and releases
    it after its 100 ns hold; the buffer adds 2 ns to both edges. Falling
    edges find that node already low and do not pass."""
    plot = analogue_plot(plots, 'transient')
    times = column(plot, 'time')
    if times[-1] < 1.5e-6 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s, expected 1.5 us' % times[-1])
    changes = []
    for start in (50.5e-9, 1.0505e-6):
        rise = start + 1e-9 + 1e-12 + 2e-9
        changes += [(rise, HIGH), (rise + 100e-9, -HIGH)]
    for t, v in zip(times, column(plot, 'v(out)', 'out')):
        expected = sum(step * ramp_response(t - at) for at, step in changes)
        check_close('v(out) at %g s' % t, v, expected, 0.0, 1e-3)


def check_family_warning(text):
    if "*** WARNING *** Poor compatibility between inputs and outputs at node 'q'" not in text:
        raise AssertionError('the list file lacks the family warning')


COUNT_LSB = 0.1     # the counter's converter: 1.6 V over 16 codes, from 0 V
COUNT_SLEW = 10e-9
COUNT_TAU = 100 * 1e-9
# The oscillator rises half a cycle in, after its 1 ns rise delay; then the
# flip-flops' 1 ns clock delay and 1 ns rise or fall (no load term).
COUNT_FIRST = 0.5e-6 + 1e-9 + 2e-9


def slewed_rc(x, slew, tau):
    """The RC's response to a unit ramp over `slew` that starts at x = 0."""
    if x <= 0:
        return 0.0
    if x < slew:
        return (x + tau * math.expm1(-x / tau)) / slew
    return 1 - tau / slew * (math.exp(-(x - slew) / tau) - math.exp(-x / tau))


def check_counter_staircase(plots):
    """Edge j (every 1 us from COUNT_FIRST) makes the count (j + 1) mod 16,
    and the converter ramps to 0.1 V per count in 10 ns; the RC follows."""
    plot = analogue_plot(plots, 'transient')
    times = column(plot, 'time')
    if times[-1] < 18e-6 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s, expected 18 us' % times[-1])
    edges = []
    j = 0
    while COUNT_FIRST + j * 1e-6 < times[-1]:
        step = COUNT_LSB * (((j + 1) % 16) - (j % 16))
        edges.append((COUNT_FIRST + j * 1e-6, step))
        j += 1
    plateaus = 0
    for t, v in zip(times, column(plot, 'v(out)', 'out')):
        expected = sum(step * slewed_rc(t - at, COUNT_SLEW, COUNT_TAU) for at, step in edges)
        # An edge placed within 0.3 ns moves the output by at most its
        # slope (1.5 V / 100 ns at the wrap) times that.
        check_close('v(out) at %g s' % t, v, expected, 0.0, 5e-3)
        # Just before each edge the level is the count's own (the RC has
        # settled to within 1.5 V x exp(-9) after the wrap).
        phase = (t - COUNT_FIRST) % 1e-6
        if t > COUNT_FIRST and 0.9e-6 < phase < 0.999e-6:
            count = int((t - COUNT_FIRST) // 1e-6 + 1) % 16
            check_close('v(out) at %g s (count %d)' % (t, count), v, count * COUNT_LSB, 0.0, 2e-4)
            plateaus += 1
    if plateaus < 17:
        raise AssertionError('only %d points on the plateaus' % plateaus)


def check_dac_codes(plots):
    """Level = (word / 8 - 0.5) x 1 V; two's complement inverts the top bit
    first; the unknown bit takes the previous word's bit (0)."""
    plot = analogue_plot(plots, 'operating point')
    for node, level in (('o000', -0.5), ('o111', 0.375), ('o101', 0.125), ('o1u1', 0.125),
                        ('t011', 0.375), ('t100', -0.5), ('t111', -0.125)):
        check_close('v(%s)' % node, column(plot, 'v(%s)' % node, node)[0], level, 1e-12, 1e-12)


def plateau_check(node, plateaus):
    """`plateaus` are (from, to, level): between the times the node holds
    the level."""
    def check(plots):
        plot = analogue_plot(plots, 'transient')
        seen = [0] * len(plateaus)
        for t, v in zip(column(plot, 'time'), column(plot, 'v(%s)' % node, node)):
            for k, (start, end, level) in enumerate(plateaus):
                if start <= t <= end:
                    check_close('v(%s) at %g s' % (node, t), v, level, 1e-9, 1e-9)
                    seen[k] += 1
        if min(seen) < 3:
            raise AssertionError('too few points on the plateaus of v(%s): %r' % (node, seen))
    return check


def all_checks(*checks):
    def check(plots):
        for c in checks:
            c(plots)
    return check


def valid_check(plots):
    """data_valid starts low, drops with each word (already low at the
    first) and rises data_valid_delay (50 ns) after it; a bridge shows it
    as 0 or 1 V (into 1 MOhm from 0.01 S: 1 - 1e-4)."""
    plot = analogue_plot(plots, 'transient')
    high = 1.0 / (1.0 + 1e-4)
    spans = [(0, ADC_WORDS[0] + 50e-9, 0.0)]
    for k, word in enumerate(ADC_WORDS):
        end = ADC_WORDS[k + 1] if k + 1 < len(ADC_WORDS) else 3.2e-6
        spans.append((word + 53e-9, end, high))
        if k + 1 < len(ADC_WORDS):
            spans.append((end + 3e-9, end + 50e-9, 0.0))
    seen = [0] * len(spans)
    for t, v in zip(column(plot, 'time'), column(plot, 'v(valid)', 'valid')):
        for k, (start, end, level) in enumerate(spans):
            if start <= t <= end:
                check_close('v(valid) at %g s' % t, v, level, 1e-6, 1e-6)
                seen[k] += 1
    if min(seen) < 2:
        raise AssertionError('too few points on the spans of v(valid): %r' % seen)


# Clock edges at 0.5015, 1.5015 and 2.5015 us sample 0.1, 0.6 and -0.6 V; each
# word follows 0.2 us later and its converter ramps 10 ns. Codes 0, 3 (clamped),
# -4: offset binary 100, 111, 000; two's complement 000, 011, 100.
ADC_WORDS = (0.7015e-6, 1.7015e-6, 2.7015e-6)
check_adc_codes = all_checks(
    plateau_check('outa', [(0, ADC_WORDS[1], 0.0), (ADC_WORDS[1] + 12e-9, ADC_WORDS[2], 0.375),
                           (ADC_WORDS[2] + 12e-9, 3.2e-6, -0.5)]),
    plateau_check('outb', [(0, ADC_WORDS[1], 0.0), (ADC_WORDS[1] + 12e-9, ADC_WORDS[2], 0.375),
                           (ADC_WORDS[2] + 12e-9, 3.2e-6, -0.5)]),
    plateau_check('outc', [(0, ADC_WORDS[1], -0.5), (ADC_WORDS[1] + 12e-9, ADC_WORDS[2], -0.125),
                           (ADC_WORDS[2] + 12e-9, 3.2e-6, 0.0)]),
    valid_check)

# Edges every 0.4 us from 0.2015 us with min_clock 0.5 us: those at 0.2015,
# 1.0015 and 1.8015 us sample 0.1, 0.3 and 0.45 V (codes 0, 2, 3), each
# output 0.55 us later; the ignored ones would have sampled 0.2 V (code 1)
# and shown 0.125 V.
check_adc_min_clock = plateau_check('out', [(0, 1.5515e-6, 0.0), (1.5635e-6, 2.3515e-6, 0.25),
                                            (2.3635e-6, 2.8e-6, 0.375)])


# The bridges turn the inputs' mid-rise crossings into bit changes 1 ns
# later: bit 1 rises at 1.0015 us, bit 0 at 1.0265 us, bit 1 falls at
# 1.5025 us. The level is the word in volts, reached in 100 ns from where
# the output is.
SLEW_CHANGES = (1.0015e-6, 1.0265e-6, 1.5025e-6)


def dac_slew_expected(t):
    b, a, c = SLEW_CHANGES
    if t <= b:
        return 0.0
    if t <= a:
        return 2.0 * (t - b) / 100e-9           # 0 towards 2 V (word 10)
    mid = 2.0 * (a - b) / 100e-9                 # 0.5 V when word 11 arrives
    if t <= c:
        return min(3.0, mid + (3.0 - mid) * (t - a) / 100e-9)
    return max(1.0, 3.0 - 2.0 * (t - c) / 100e-9)  # word 01


def check_dac_slew(plots):
    plot = analogue_plot(plots, 'transient')
    on_ramps = 0
    for t, v in zip(column(plot, 'time'), column(plot, 'v(out)', 'out')):
        expected = dac_slew_expected(t)
        # A change placed within 0.2 ns moves a ramp of 25 V/us by 5 mV.
        check_close('v(out) at %g s' % t, v, expected, 0.0, 5e-3)
        if 0.1 < expected < 2.9 and expected not in (1.0, 3.0):
            on_ramps += 1
    if on_ramps < 10:
        raise AssertionError('only %d points on the ramps' % on_ramps)


def check_dac_steps(plots):
    """Without a slew time the output steps to each word's level at once."""
    plot = analogue_plot(plots, 'transient')
    b, a, c = SLEW_CHANGES
    for t, v in zip(column(plot, 'time'), column(plot, 'v(out)', 'out')):
        if min(abs(t - x) for x in SLEW_CHANGES) < 0.5e-9:
            continue  # at a change
        expected = 0.0 if t < b else 2.0 if t < a else 3.0 if t < c else 1.0
        check_close('v(out) at %g s' % t, v, expected, 1e-9, 1e-9)


def slew_free(folder):
    """The slew netlist with output_slew_time 0."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'dac_slew_tran.cir')) as f:
        text = f.read().replace('output_slew_time=100n', 'output_slew_time=0')
    path = os.path.join(folder, 'dac_steps_tran.cir')
    with open(path, 'w') as f:
        f.write(text)
    return path


def refused(name, lines, message):
    """A netlist with a storage model that refuses its instance A9."""
    return Case(netlist_text(name, 'Refused storage model\nA1 one pu\n' + lines + '.model pu d_pullup\n.op\n.end\n'),
                exit_code=1, data_file=None, list_file=None, message=message)


CASES = {
    'eventdriven_sine_inverter_rc_tran': Case('sine_inverter_rc_tran.cir', check=check_sine_inverter_rc),
    'eventdriven_schmitt_triangle_tran': Case('schmitt_triangle_tran.cir', check=check_schmitt_triangle),
    'eventdriven_bridge_load_op': Case('bridge_load_op.cir', check=check_bridge_load),
    'eventdriven_sine_inverter_implicit_tran': Case('sine_inverter_implicit_tran.cir',
                                                    check=check_sine_inverter_rc),
    'eventdriven_chain_rollback_tran': Case('chain_rollback_tran.cir', check=rc_of_inverted_sine(CHAIN_DELAY)),
    'eventdriven_chain_small_step_tran': Case('chain_small_step_tran.cir', check=rc_of_inverted_sine(CHAIN_DELAY)),
    'eventdriven_digital_cap_pulse_tran': Case('digital_cap_pulse_tran.cir', check=check_digital_cap_pulse),
    'eventdriven_family_warning_op': Case('family_warning_op.cir', message='There are warnings',
                                          list_check=check_family_warning),
    'eventdriven_pulse_inverter_vectors_tran': Case('pulse_inverter_vectors_tran.cir',
                                                    check=check_pulse_inverter_vectors,
                                                    list_check=check_event_counts),
    'eventdriven_ramp_inverter_vectors_dc': Case('ramp_inverter_vectors_dc.cir', check=check_ramp_inverter_vectors),
    'eventdriven_family_error_op': Case('family_error_op.cir', exit_code=1, data_file=None,
                                        message="Incompatible inputs and outputs at node 'q'"),
    'eventdriven_counter_staircase_tran': Case('counter_staircase_tran.cir', check=check_counter_staircase),
    'eventdriven_dac_codes_op': Case('dac_codes_op.cir', check=check_dac_codes),
    'eventdriven_dac_slew_tran': Case('dac_slew_tran.cir', check=check_dac_slew),
    'eventdriven_dac_steps_tran': Case(slew_free, check=check_dac_steps),
    'eventdriven_adc_codes_tran': Case('adc_codes_tran.cir', check=check_adc_codes),
    'eventdriven_adc_min_clock_tran': Case('adc_min_clock_tran.cir', check=check_adc_min_clock),
    'eventdriven_fdiv_factor_refused': refused('fdiv_factor', 'A9 one out div\n.model div d_fdiv div_factor=0.9\n',
                                               "Instance 'A9': div_factor 0.9 truncates to no divide factor from "
                                               '1 to 2147483647'),
    'eventdriven_ram_narrow_refused': refused('ram_narrow', 'A9 [one one] [q0] [one] one [one] ram\n.model ram d_ram\n',
                                              "Instance 'A9': data_out has 1 line(s), data_in 2; the two must be "
                                              'equally wide'),
    'eventdriven_ram_space_refused': refused('ram_space', 'A9 [one] [q0] [%s] one [one] ram\n.model ram d_ram\n'
                                             % ' '.join(['one'] * 31),
                                             "Instance 'A9': 31 address lines with 1 data bit(s) need more than "
                                             '2147483647 memory cells'),
}


def level_check(node, level_at, skips):
    """v(node) at every point against level_at(t), except within the
    intervals of `skips` (the ramps of the bridge)."""
    def check(plots):
        plot = analogue_plot(plots, 'transient')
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
    plot = analogue_plot(plots, 'transient')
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
    plot = analogue_plot(plots, 'transient')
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
    plot = analogue_plot(plots, 'transient')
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
