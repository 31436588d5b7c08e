"""End-to-end cases of the junction diode: the forward I-V of multipliers 1 and
2 and of an area factor, and of a diode with series resistance and emission
coefficient (anode driven, or anode grounded), of a ladder of such diodes
fed through resistors, and of three hundred diodes each fed through its own
resistor in sweep steps large enough that the step limiter acts, and of
diodes of two models in turn (in each precision, and loaded one by one where
each load is timed), in DC sweeps, against the Shockley law with gmin and the node currents; and a diode without charge driven by a ramp
with corners in transient, where each point is the resistive solution; and a
diode whose series resistance steps in a model-parameter sweep, in series
with one without, or in the analysis's own sweep on a model without it, and
steps across zero that the run refuses."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot

VT = 8.61708691805813e-05 * 300.15
GMIN = 1e-12


def check_multiplier(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 15:
        raise AssertionError('%d points, expected 15' % len(sweep))
    # A multiplier scales the whole device, gmin included; an area scales
    # the saturation current only.
    for name, multiplier, area in (('d1', 1, 1), ('d2', 2, 1), ('d3', 1, 3)):
        for v, i in zip(sweep, column(plot, name + '#p')):
            expected = multiplier * (area * 1e-14 * math.expm1(v / VT) + GMIN * v)
            check_close('%s current at %g V' % (name, v), i, expected, 1e-9, 1e-20)
    for v, total in zip(sweep, column(plot, 'v1#p')):
        check_close('source current at %g V' % v, -total, 6e-14 * math.expm1(v / VT) + 4 * GMIN * v, 1e-9, 1e-20)


def series_resistance_check(forward):
    """The check of a diode with RS=20 and N=1.5 whose junction is forward
    biased by `forward` times the swept voltage: anode driven (1), or anode
    grounded with the cathode driven (-1)."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        sweep = column(plot, 'v1', 'v-sweep')
        if len(sweep) != 11:
            raise AssertionError('%d points, expected 11' % len(sweep))
        rs, n = 20.0, 1.5
        for v, i, i_n in zip(sweep, column(plot, 'd1#p'), column(plot, 'd1#n')):
            # The junction sees the applied voltage less the drop across RS.
            junction = forward * v - rs * i
            expected = 1e-14 * math.expm1(junction / (n * VT)) + GMIN * junction
            # Newton stops within the relative tolerance of 1e-3.
            check_close('d1 current at %g V' % v, i, expected, 1e-3, 1e-20)
            check_close('d1 n-terminal current at %g V' % v, i_n, -i, 1e-12, 1e-24)
        # At 1 V the series resistance takes a clear share of the voltage.
        if not 0.01 < rs * column(plot, 'd1#p')[-1] < 0.5:
            raise AssertionError('drop across RS at 1 V is %r V' % (rs * column(plot, 'd1#p')[-1]))
    return check


def junction_voltage(current, is_, n):
    """The voltage at which a junction with gmin carries `current`, by
    bisection (the current rises monotonically with the voltage)."""
    low, high = -1.0, 1.5
    for _ in range(200):
        middle = 0.5 * (low + high)
        if is_ * math.expm1(middle / (n * VT)) + GMIN * middle < current:
            low = middle
        else:
            high = middle
    return 0.5 * (low + high)


def check_ladder(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 13:
        raise AssertionError('%d points, expected 13' % len(sweep))
    is_, n, rs, r = 1e-14, 1.05, 2.0, 100.0
    nodes = [sweep] + [column(plot, 'n%d' % k, 'v(n%d)' % k) for k in (1, 2, 3)]
    for k, multiplier in ((1, 1), (2, 2), (3, 1)):
        currents = column(plot, 'd%d#p' % k)
        for point, i in enumerate(currents):
            # Each of the `multiplier` devices carries its share through its
            # own series resistance; the junction voltage that share needs
            # agrees with the nodes' within Newton's voltage tolerance.
            share = i / multiplier
            check_close('d%d junction voltage at %g V' % (k, sweep[point]), nodes[k][point] - rs * share,
                        junction_voltage(share, is_, n), 1e-3, 1e-6)
            # What reaches a rung through its resistor leaves through its
            # diode and the next resistor.
            inflow = (nodes[k - 1][point] - nodes[k][point]) / r
            outflow = i + ((nodes[k][point] - nodes[k + 1][point]) / r if k < 3 else 0.0)
            check_close('current balance of n%d at %g V' % (k, sweep[point]), outflow, inflow, 1e-3, 1e-12)
    # At 3 V the first diode conducts milliamperes and shields the later rungs.
    if not (1e-3 < column(plot, 'd1#p')[-1] and column(plot, 'd3#p')[-1] < column(plot, 'd1#p')[-1]):
        raise AssertionError('ladder currents at 3 V: %r' % [column(plot, 'd%d#p' % k)[-1] for k in (1, 2, 3)])


def check_ramp(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 50:
        raise AssertionError('%d time points, expected at least 50' % len(times))
    is_, n, rs, r = 1e-14, 1.2, 5.0, 1000.0
    source = column(plot, 'in', 'v(in)')
    anode = column(plot, 'a', 'v(a)')
    for t, v_in, v_a, i in zip(times, source, anode, column(plot, 'd1#p')):
        # Without charge every point is the resistive solution: the resistor's
        # current passes the diode (within Newton's tolerance, as the device
        # reports its last load), whose junction sees the anode less RS i.
        check_close('resistor current at %g s' % t, i, (v_in - v_a) / r, 1e-3, 1e-9)
        check_close('junction voltage at %g s' % t, v_a - rs * i, junction_voltage(i, is_, n), 1e-3, 1e-6)
    # At the 2 V plateau the diode conducts about a milliampere.
    if not 0.5e-3 < max(column(plot, 'd1#p')) < 2.7e-3:
        raise AssertionError('largest diode current %r' % max(column(plot, 'd1#p')))


def check_many_probes(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 5:
        raise AssertionError('%d points, expected 5' % len(sweep))
    for k in range(1, 301):
        anode = column(plot, 'a%d' % k, 'v(a%d)' % k)
        for point, (i, i_n) in enumerate(zip(column(plot, 'd%d#p' % k), column(plot, 'd%d#n' % k))):
            # Each diode carries what its own resistor (100 k ohms) passes; a
            # value handed to the wrong vector would break one of these.
            where = 'd%d at %g V' % (k, sweep[point])
            check_close('%s current' % where, i, (sweep[point] - anode[point]) / (100.0 * k), 1e-3, 1e-9)
            check_close('%s junction voltage' % where, anode[point], junction_voltage(i, 1e-14, 1.1), 1e-3, 1e-6)
            check_close('%s n-terminal current' % where, i_n, -i, 1e-12, 1e-24)
    # At 10 V the first diode takes tens of milliamperes, the last tens of microamperes.
    if not column(plot, 'd1#p')[-1] > 50 * column(plot, 'd300#p')[-1] > 0:
        raise AssertionError('currents at 10 V: %r, %r' % (column(plot, 'd1#p')[-1], column(plot, 'd300#p')[-1]))


def series_resistance_steps_check(steps):
    """The check of the steps of diode_series_resistance_steps_dc.cir whose
    series resistances are `steps`: each step's two points, and no more."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        currents = column(plot, 'i1')
        if currents != [1e-3, 5e-3] * len(steps):
            raise AssertionError('swept currents %r, expected 1 mA and 5 mA in each of %d steps'
                                 % (currents, len(steps)))
        anode, middle = column(plot, 'a', 'v(a)'), column(plot, 'b', 'v(b)')
        for row, i in enumerate(currents):
            rs = steps[row // 2]
            where = 'at %g A with RS = %g' % (i, rs)
            # The diode without series resistance holds its junction's voltage;
            # the other adds the drop across the resistance of its step.
            check_close('v(b) ' + where, middle[row], junction_voltage(i, 1e-15, 1.0), 1e-3, 1e-6)
            check_close('v(a) - v(b) ' + where, anode[row] - middle[row], junction_voltage(i, 1e-14, 1.2) + rs * i,
                        1e-3, 1e-6)
            check_close('d1 current ' + where, column(plot, 'd1#p')[row], i, 1e-9, 1e-15)
    return check


HERE = os.path.dirname(os.path.abspath(__file__))


def with_options(name, options):
    """The netlist `name` beside this file run with the option line `options`."""
    def write(folder):
        text = open(os.path.join(HERE, name)).read().replace('\n.end', '\n.options %s\n.end' % options)
        path = os.path.join(folder, '%s_%s.cir' % (name[:-4], options.replace('=', '')))
        with open(path, 'w') as f:
            f.write(text)
        return path
    return write


def stepped_series_resistance(steps, name='diode_series_resistance_steps_dc.cir'):
    """The netlist `name` (one of diode_series_resistance_*steps_dc.cir) with
    its series resistance stepped through `steps` instead."""
    def write(folder):
        text = open(os.path.join(HERE, name)).read()
        path = os.path.join(folder, name.replace('steps', steps.replace(' ', '_')))
        with open(path, 'w') as f:
            f.write(text.replace('param rs list 5 20 10', 'param rs list ' + steps))
        return path
    return write


def inner_series_resistance_check(steps):
    """The check of diode_series_resistance_inner_steps_dc.cir whose series
    resistance steps through `steps`: at 1 mA the anode holds the junction's
    voltage and the drop across the point's resistance."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        if column(plot, 'ds(rs)') != list(steps):
            raise AssertionError('swept resistances %r, expected %r' % (column(plot, 'ds(rs)'), steps))
        for v, rs in zip(column(plot, 'a', 'v(a)'), steps):
            check_close('v(a) with RS = %g' % rs, v, junction_voltage(1e-3, 1e-14, 1.2) + rs * 1e-3, 1e-3, 1e-6)
    return check


# The internal node behind RS is made or not when the circuit is set up, at
# the first step's value: a later step across zero ends the run with a message
# (in the output and the list file) after the steps before it.
RS_FLIP = "Instance 'D1': a step of this run changes whether 'RS==0' holds"


def check_flip_listed(text):
    if RS_FLIP not in text:
        raise AssertionError('the list file does not mention "%s"' % RS_FLIP)


def check_two_models(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 13:
        raise AssertionError('%d points, expected 13' % len(sweep))
    models = {'da': (1e-14, 1.0, 0.0), 'db': (1e-12, 1.5, 10.0)}
    for k, model in ((1, 'da'), (2, 'db'), (3, 'da'), (4, 'db')):
        is_, n, rs = models[model]
        anode = column(plot, 'a%d' % k, 'v(a%d)' % k)
        for point, i in enumerate(column(plot, 'd%d#p' % k)):
            # Each diode carries what its own resistor passes, at the junction
            # voltage of its own model's law.
            where = 'd%d at %g V' % (k, sweep[point])
            check_close('%s current' % where, i, (sweep[point] - anode[point]) / (1000.0 * k), 1e-3, 1e-9)
            check_close('%s junction voltage' % where, anode[point] - rs * i, junction_voltage(i, is_, n), 1e-3, 1e-6)
    # At 3 V the first diode of each model conducts more than the second.
    last = [column(plot, 'd%d#p' % k)[-1] for k in (1, 2, 3, 4)]
    if not (last[0] > last[2] > 1e-4 and last[1] > last[3] > 1e-4):
        raise AssertionError('currents at 3 V: %r' % last)


def check_breakdown_knee(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 32:
        raise AssertionError('%d points, expected 32' % len(sweep))

    def current(v, breakdown, knee):
        """The law of a driven diode: the Shockley current with gmin, the
        breakdown current beyond BV = 5 (IBV = 1e-10, NBV = 1), and above a
        knee current of 1e-3 the roll-off sqrt(IKF / (IKF + i)) of a positive i."""
        i = 1e-14 * math.expm1(v / VT) + GMIN * v
        if breakdown:
            i -= 1e-10 * math.exp(-(v + 5) / VT)
        if knee and i > 0:
            i *= math.sqrt(1e-3 / (1e-3 + i))
        return i

    for name, multiplier, breakdown, knee in (('d1', 1, True, False), ('d2', 1, False, True),
                                              ('d3', 2, True, True)):
        for v, i in zip(sweep, column(plot, name + '#p')):
            check_close('%s current at %g V' % (name, v), i, multiplier * current(v, breakdown, knee), 1e-9, 1e-20)
    # Beyond breakdown the first diode conducts backwards; forward, the knee
    # holds the second well below the first.
    first, second = column(plot, 'd1#p'), column(plot, 'd2#p')
    if not (first[0] < -1e-4 and 0 < 10 * second[-1] < first[-1]):
        raise AssertionError('currents at the ends: %r, %r' % ((first[0], first[-1]), (second[0], second[-1])))


CASES = {
    'diode_multiplier_dc': Case('diode_multiplier_dc.cir', check=check_multiplier),
    'diode_series_dc': Case('diode_series_dc.cir', check=series_resistance_check(1)),
    'diode_grounded_anode_dc': Case('diode_grounded_anode_dc.cir', check=series_resistance_check(-1)),
    'diode_ladder_dc': Case('diode_ladder_dc.cir', check=check_ladder),
    'diode_many_probes_dc': Case('diode_many_probes_dc.cir', check=check_many_probes),
    'diode_ramp_tran': Case('diode_ramp_tran.cir', check=check_ramp),
    'diode_two_models_dc': Case('diode_two_models_dc.cir', check=check_two_models),
    'diode_breakdown_knee_dc': Case('diode_breakdown_knee_dc.cir', check=check_breakdown_knee),
    'diode_series_resistance_steps_dc': Case('diode_series_resistance_steps_dc.cir',
                                             check=series_resistance_steps_check((5.0, 20.0, 10.0))),
}
for steps, solved in (('0 20 0', (0.0,)), ('10 20 0', (10.0, 20.0))):
    CASES['diode_series_resistance_%s_dc' % steps.replace(' ', '_')] = Case(
        stepped_series_resistance(steps), exit_code=1, message=RS_FLIP, check=series_resistance_steps_check(solved),
        list_check=check_flip_listed)
# The analysis's own sweep sets the model up at its first point, which the
# model does not give: a resistance throughout, or one until it crosses zero.
CASES['diode_series_resistance_inner_steps_dc'] = Case('diode_series_resistance_inner_steps_dc.cir',
                                                       check=inner_series_resistance_check((5.0, 20.0, 10.0)))
CASES['diode_series_resistance_inner_5_0_dc'] = Case(
    stepped_series_resistance('5 0', 'diode_series_resistance_inner_steps_dc.cir'), exit_code=1, message=RS_FLIP,
    check=inner_series_resistance_check((5.0,)), list_check=check_flip_listed)
# The same diodes loaded in 80-bit and binary128 arithmetic, in the
# incremental Newton form (whose loads stamp residual currents), and one by
# one where each load is timed.
for options in ('conv=3', 'conv=5', 'conv=2', 'devacct'):
    CASES['diode_two_models_dc_' + options.replace('=', '')] = Case(
        with_options('diode_two_models_dc.cir', options), check=check_two_models)
