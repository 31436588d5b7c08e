"""End-to-end cases of the capacitor: a step into a resistor and two
capacitors in parallel, whose voltage follows the closed form and whose
currents share the resistor's current in the ratio of their capacitances,
under the trapezoidal rule and under Gear integration up to third order,
and held at first order, where each point follows from the one before by
the backward Euler step over the time step taken, also beside closed
switches that stamp the capacitor's and the resistor's cells too;
and four hundred equal capacitors in parallel, each of whose currents (more
than a device writes in one pass) is its share of the resistor's; and a
series resistance stepped by a parameter sweep, as the lower arm of an AC
divider, whose steps across zero the run refuses; and the capacitance itself
stepped by a parameter sweep, whose new value each step's divider ratio
shows."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot


def check_parallel_currents(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 20 or times[0] != 0.0:
        raise AssertionError('%d points from %r, expected at least 20 from 0' % (len(times), times[0]))
    tau = 1e3 * 3e-6
    node_in, node_a = column(plot, 'in'), column(plot, 'a')
    for t, vin, va, i1, i2, ir in zip(times, node_in, node_a, column(plot, 'c1#p'), column(plot, 'c2#p'),
                                      column(plot, 'r1#p')):
        if t > 1e-6:
            # The 1 ns rise of the source and the truncation tolerances.
            check_close('v(a) at %g s' % t, va, 1.0 - math.exp(-(t - 0.5e-9) / tau), 0.0, 1e-3)
        # Kirchhoff at node a: the resistor's current is the capacitors'.
        check_close('resistor current at %g s' % t, ir, (vin - va) / 1e3, 1e-9, 1e-15)
        check_close('capacitor currents at %g s' % t, i1 + i2, ir, 1e-9, 1e-15)
        check_close('capacitor current ratio at %g s' % t, i2, 2 * i1, 1e-9, 1e-15)


def check_many_parallel_currents(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 20:
        raise AssertionError('%d points, expected at least 20' % len(times))
    count, tau = 400, 1e3 * 400 * 10e-12
    node_in, node_a, ir = column(plot, 'in'), column(plot, 'a'), column(plot, 'r1#p')
    if column(plot, 'r1#n') != [-i for i in ir]:
        raise AssertionError('the resistor\'s second current is not its first negated')
    for p, t in enumerate(times):
        if t > 1e-6:
            check_close('v(a) at %g s' % t, node_a[p], 1.0 - math.exp(-(t - 0.5e-9) / tau), 0.0, 1e-3)
        check_close('resistor current at %g s' % t, ir[p], (node_in[p] - node_a[p]) / 1e3, 1e-9, 1e-15)
    total = [0.0] * len(times)
    for k in range(1, count + 1):
        positive, negative = column(plot, 'c%d#p' % k), column(plot, 'c%d#n' % k)
        for p, t in enumerate(times):
            check_close('c%d current at %g s' % (k, t), positive[p], ir[p] / count, 1e-9, 1e-15)
            if negative[p] != -positive[p]:
                raise AssertionError('c%d: second current %r at %g s, first %r' % (k, negative[p], t, positive[p]))
            total[p] += positive[p]
    for p, t in enumerate(times):
        check_close('capacitor currents at %g s' % t, total[p], ir[p], 1e-9, 1e-15)


def check_first_order_steps(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 20:
        raise AssertionError('%d points, expected at least 20' % len(times))
    tau, c = 1e3 * 3e-6, 3e-6
    node_in, node_a = column(plot, 'in'), column(plot, 'a')
    currents = zip(column(plot, 'c1#p'), column(plot, 'c2#p'))
    next(currents)
    for p, (i1, i2) in enumerate(currents, start=1):
        # Backward Euler: C (v - v_before) / h = (v_in - v) / R, exact for this linear circuit.
        h = times[p] - times[p - 1]
        expected = (node_a[p - 1] + h / tau * node_in[p]) / (1.0 + h / tau)
        check_close('v(a) at %g s' % times[p], node_a[p], expected, 1e-12, 1e-15)
        check_close('capacitor currents at %g s' % times[p], i1 + i2, c * (node_a[p] - node_a[p - 1]) / h, 1e-9, 1e-15)
        check_close('capacitor current ratio at %g s' % times[p], i2, 2 * i1, 1e-9, 1e-15)
    # After three time constants and more the capacitors are nearly charged.
    check_close('v(a) at the end', node_a[-1], 1.0 - math.exp(-times[-1] / tau), 0.0, 1e-2)


def check_beside_switches(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 20:
        raise AssertionError('%d points, expected at least 20' % len(times))
    # The switches, held closed, load the cells the capacitor and the resistor
    # share with them before the batched elements add to those cells.
    c, g_in, g_ground = 1e-6, 1 / 1e3 + 1 / 2e3, 1 / 1e3
    node_in, node_a, current = column(plot, 'in'), column(plot, 'a'), column(plot, 'c1#p')
    for p in range(1, len(times)):
        # Backward Euler: C (v - v_before) / h = (v_in - v) g_in - v g_ground, exact for this linear circuit.
        h = times[p] - times[p - 1]
        expected = (node_a[p - 1] + h / c * g_in * node_in[p]) / (1.0 + h / c * (g_in + g_ground))
        check_close('v(a) at %g s' % times[p], node_a[p], expected, 1e-12, 1e-15)
        check_close('capacitor current at %g s' % times[p], current[p], c * (node_a[p] - node_a[p - 1]) / h, 1e-9,
                    1e-15)
    # After many time constants the node sits at the divider's value.
    tau, final = c / (g_in + g_ground), g_in / (g_in + g_ground)
    check_close('v(a) at the end', node_a[-1], final * (1.0 - math.exp(-times[-1] / tau)), 0.0, 1e-2)


def esr_steps_check(steps):
    """The check of capacitor_esr_steps_ac.cir over the series resistances
    `steps`: the divider's ratio at each frequency of each step, and no more."""
    def check(plots):
        plot = only_plot(plots, 'ac analysis')
        frequencies = [f.real for f in column(plot, 'frequency')]
        if frequencies != [100.0, 1e3, 1e4] * len(steps):
            raise AssertionError('frequencies %r, expected 100 Hz, 1 kHz and 10 kHz in each of %d steps'
                                 % (frequencies, len(steps)))
        for row, (f, out) in enumerate(zip(frequencies, column(plot, 'out', 'v(out)'))):
            arm = complex(steps[row // 3], -1.0 / (2.0 * math.pi * f * 1e-6))
            check_close('|v(out)| at %g Hz with ESR = %g' % (f, steps[row // 3]), abs(out), abs(arm / (1e3 + arm)),
                        1e-9)
    return check


def capacitance_steps_check(steps):
    """The check of capacitor_value_steps_ac.cir over the capacitances
    `steps`: the RC divider's ratio 1 / |1 + j w R C| at each frequency of each
    step, and no more."""
    def check(plots):
        plot = only_plot(plots, 'ac analysis')
        frequencies = [f.real for f in column(plot, 'frequency')]
        if frequencies != [100.0, 1e3, 1e4] * len(steps):
            raise AssertionError('frequencies %r, expected 100 Hz, 1 kHz and 10 kHz in each of %d steps'
                                 % (frequencies, len(steps)))
        for row, (f, out) in enumerate(zip(frequencies, column(plot, 'out', 'v(out)'))):
            c = steps[row // 3]
            check_close('|v(out)| at %g Hz with C = %g' % (f, c), abs(out),
                        1.0 / abs(complex(1.0, 2.0 * math.pi * f * 1e3 * c)), 1e-9)
    return check


def esr_stepped_from_zero(folder):
    """capacitor_esr_steps_ac.cir with its series resistance 0 at setup and
    50 ohms at the second step."""
    text = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'capacitor_esr_steps_ac.cir')).read()
    path = os.path.join(folder, 'capacitor_esr_from_zero_ac.cir')
    with open(path, 'w') as f:
        f.write(text.replace('.param r=5', '.param r=0').replace('list 5 50', 'list 0 50'))
    return path


CASES = {
    'capacitor_currents_tran': Case('capacitor_currents_tran.cir', check=check_parallel_currents),
    'capacitor_currents_gear_tran': Case('capacitor_currents_gear_tran.cir', check=check_parallel_currents),
    'capacitor_first_order_tran': Case('capacitor_first_order_tran.cir', check=check_first_order_steps),
    'capacitor_beside_switches_tran': Case('capacitor_beside_switches_tran.cir', check=check_beside_switches),
    'many_parallel_capacitors_tran': Case('many_parallel_capacitors_tran.cir', check=check_many_parallel_currents),
    'capacitor_esr_steps_ac': Case('capacitor_esr_steps_ac.cir', check=esr_steps_check((5.0, 50.0))),
    # Each step changes the batched capacitance: its summed cells follow.
    'capacitor_value_steps_ac': Case('capacitor_value_steps_ac.cir',
                                     check=capacitance_steps_check((1e-6, 2.2e-6, 0.47e-6))),
    # The inner node behind the resistance is made, or not, at setup: a step
    # across zero ends the run after the steps before it.
    'capacitor_esr_from_zero_ac': Case(esr_stepped_from_zero, exit_code=1, check=esr_steps_check((0.0,)),
                                       message="Instance 'C1': a step of this run changes whether 'ESR==0' holds"),
}
