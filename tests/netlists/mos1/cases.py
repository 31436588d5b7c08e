"""End-to-end cases of the level-1 MOSFET: output characteristics of n- and
p-channel devices against the square law, in both directions from a cold
start in large limited steps, a CMOS inverter's transfer curve
and switching threshold, a current mirror, a common-source amplifier's gain,
the Meyer gate capacitance (also charged through a resistor, step by step
under first-order integration and against the exponential under the
trapezoidal rule), a capacitor discharged through a device from an
initial condition (also through series resistances, and through a
subcircuit instance of multiplier 2), drain junctions charged from zero bias by constant
currents, the charge-model variant's inverter (the same DC) and accumulated gate
ramped by a constant current (the same ramp), a latch settling to the state its nodeset chooses, and a
five-stage ring oscillator's period against an independent integration of
the same circuit equations, and an inverter's matrix dump whose ground row
keeps the devices' currents."""
import cmath
import math
import os

from netlist_checks import Case, check_close, check_dumped_ground_rows, column, only_plot


def drain_current(vgs, vds, beta, vt, lam):
    """The n-channel square law with channel-length modulation (no body
    effect), in either direction."""
    if vds < 0:
        return -drain_current(vgs - vds, -vds, beta, vt, lam)
    vgst = vgs - vt
    if vgst <= 0:
        return 0.0
    b = beta * (1 + lam * vds)
    return 0.5 * b * vgst * vgst if vgst <= vds else b * vds * (vgst - 0.5 * vds)


def bisect(f, lo, hi, steps=200):
    """The root of f between lo and hi, where f changes sign."""
    flo = f(lo)
    for _ in range(steps):
        mid = 0.5 * (lo + hi)
        fm = f(mid)
        if (fm < 0) == (flo < 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return 0.5 * (lo + hi)


BETA = 50e-6 * 10 / 2  # KP W / L of the n-channel devices of the characteristics


def check_output(plots):
    plot = only_plot(plots, 'dc transfer')
    vd = column(plot, 'vd', 'v-sweep')
    if len(vd) != 21:
        raise AssertionError('%d points, expected 21' % len(vd))
    for name, vg in (('m1#d', 1.5), ('m2#d', 2.0), ('m3#d', 3.0)):
        for v, i in zip(vd, column(plot, name)):
            expected = drain_current(vg, v, BETA, 1.0, 0.02)
            check_close('%s at vds %g' % (name, v), i, expected, 1e-6, 1e-10)
    # The p-channel device at the negated voltages: the negated current.
    for v, i in zip(vd, column(plot, 'mp1#d')):
        expected = -drain_current(2.0, v, 25e-6 * 20 / 2, 1.0, 0.02)
        check_close('mp1#d at vds %g' % -v, i, expected, 1e-6, 1e-10)


VDD = 5.0
BN, BP = 50e-6 * 5, 25e-6 * 5  # the inverter's n- and p-channel factors


def inverter_out(vin, lam=0.01):
    """The output at which the n-channel current equals the p-channel one."""
    def excess(vout):
        n = drain_current(vin, vout, BN, 1.0, lam)
        p = drain_current(VDD - vin, VDD - vout, BP, 1.0, lam)
        return n - p
    return bisect(excess, -1e-3, VDD + 1e-3)


def check_inverter(plots):
    plot = only_plot(plots, 'dc transfer')
    vin = column(plot, 'vin', 'v-sweep')
    out = column(plot, 'out')
    # Both saturated at vin = vout = vm: bn (1 + lam vm)(vm - 1)^2 = bp (1 + lam (5 - vm))(4 - vm)^2.
    vm = bisect(lambda v: BN * (1 + 0.01 * v) * (v - 1) ** 2 - BP * (1 + 0.01 * (VDD - v)) * (VDD - v - 1) ** 2,
                1.0, 4.0)
    crossing = None
    for i in range(1, len(vin)):
        a, b = out[i - 1] - vin[i - 1], out[i] - vin[i]
        if a > 0 >= b:
            crossing = vin[i - 1] + (vin[i] - vin[i - 1]) * a / (a - b)
    if crossing is None:
        raise AssertionError('the output never crosses the input')
    check_close('switching threshold', crossing, vm, 0.0, 1e-3)
    # Away from the threshold, where the gain is moderate, each point.
    for v, o in zip(vin, out):
        if abs(v - vm) > 0.1:
            check_close('v(out) at vin %g' % v, o, inverter_out(v), 0.0, 1e-5)
    check_close('v(out) at vin 0', out[0], VDD, 0.0, 1e-6)
    check_close('v(out) at vin 5', out[-1], 0.0, 0.0, 1e-6)


def check_reverse_steps(plots):
    """Both directions of each device in large steps from a cold start: the
    limited steps end at the square law of the conducting direction (the
    reverse-biased junctions add only their leakage)."""
    plot = only_plot(plots, 'dc transfer')
    vd = column(plot, 'vd', 'v-sweep')
    if len(vd) != 9:
        raise AssertionError('%d points, expected 9' % len(vd))
    for v, i, ip in zip(vd, column(plot, 'vm#p'), column(plot, 'vmp#p')):
        check_close('n-channel at vds %g' % v, i, drain_current(4.0, v, BETA, 1.0, 0.02), 1e-6, 1e-10)
        check_close('p-channel at vds %g' % -v, ip, -drain_current(4.0, v, 25e-6 * 20 / 2, 1.0, 0.02), 1e-6, 1e-10)


def check_mirror(plots):
    plot = only_plot(plots, 'dc transfer')
    beta = 60e-6 * 20 / 4
    # The diode-connected side carries the reference: its gate voltage.
    vgs = bisect(lambda v: drain_current(v, v, beta, 0.8, 0.03) - 100e-6, 0.8, 5.0)
    for vo, i in zip(column(plot, 'vout', 'v-sweep'), column(plot, 'm2#d')):
        check_close('output current at %g V' % vo, i, drain_current(vgs, vo, beta, 0.8, 0.03), 1e-6, 1e-10)


def check_mirror_resistive(plots):
    """The mirror with RD, RS and a drain-source shunt: each device carries
    its channel current and the shunt's between its internal nodes, the
    whole through both resistances; the reference side fixes the gate
    voltage, the output side's current solves the same relation."""
    plot = only_plot(plots, 'dc transfer')
    beta, rd, rs, rds = 60e-6 * 20 / 4, 50.0, 100.0, 1e6

    def carried(i, vg, vd):
        return drain_current(vg - i * rs, vd - i * (rd + rs), beta, 0.8, 0.03) + (vd - i * (rd + rs)) / rds

    iref = 100e-6
    vg = bisect(lambda v: carried(iref, v, v) - iref, 0.8, 5.0)
    for vo, i in zip(column(plot, 'vout', 'v-sweep'), column(plot, 'm2#d')):
        expected = bisect(lambda x: carried(x, vg, vo) - x, 0.0, 1e-3)
        check_close('output current at %g V' % vo, i, expected, 1e-6, 1e-10)


def check_common_source(plots):
    plot = only_plot(plots, 'ac')
    beta, vgst, lam, rd = 50e-6 * 10, 0.6, 0.02, 10e3
    vout = bisect(lambda v: VDD - rd * drain_current(1.6, v, beta, 1.0, lam) - v, 0.0, VDD)
    gm = beta * vgst * (1 + lam * vout)
    gds = 0.5 * beta * vgst * vgst * lam
    gain = -gm / (1 / rd + gds)
    for f, v in zip(column(plot, 'frequency'), column(plot, 'out')):
        check_close('gain at %g Hz' % f.real, v.real, gain, 1e-6)
        check_close('imaginary part at %g Hz' % f.real, v.imag, 0.0, 0.0, 1e-9)


def check_gate_capacitance(plots):
    plot = only_plot(plots, 'ac')
    cox = 3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6
    # Saturation: two thirds of the oxide capacitance to the source (from
    # the constant 0.333333333333333), no Meyer part to drain or bulk, and
    # the three overlaps.
    c = 2 * 0.333333333333333 * cox + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6
    for f, v in zip(column(plot, 'frequency'), column(plot, 'g')):
        expected = 1 / (1 + 2j * math.pi * f.real * 100e3 * c)
        if abs(v - expected) > 1e-6 * abs(expected):
            raise AssertionError('v(g) at %g Hz = %r, expected %r' % (f.real, v, expected))


def check_discharge(plots):
    """C dv/dt = -i: the saturation current 0.5 beta vgst^2 until v = vgst,
    then the linear region, whose solution is logistic:
    v = 2 vgst / (1 + exp(beta vgst (t - t1) / C)). Within 4 mV: a time
    point is accepted once Newton's step is within reltol (1e-3 of 5 V).
    Half the width at multiplier 2 discharges its capacitor alike, and so
    does a device with sheet resistance whose given zero square counts
    override the options' default ones: each within 1 uV of the first."""
    plot = only_plot(plots, 'transient')
    beta, vgst, c = 40e-6 * 5, 2.0, 10e-12
    t1 = (5.0 - vgst) * c / (0.5 * beta * vgst * vgst)
    first = column(plot, 'out')
    for t, v in zip(column(plot, 'time'), first):
        if t <= t1:
            expected = 5.0 - 0.5 * beta * vgst * vgst * t / c
        else:
            expected = 2 * vgst / (1 + math.exp(beta * vgst * (t - t1) / c))
        check_close('v(out) at %g s' % t, v, expected, 0.0, 4e-3)
    times = column(plot, 'time')
    for name in ('out2', 'out3'):
        for t, v, reference in zip(times, column(plot, name), first):
            check_close('v(%s) at %g s' % (name, t), v, reference, 0.0, 1e-6)


def resistive_discharge(plot, names):
    """Checks each named node's discharge from 5 V through a device with RD
    and RS: (C + Cgdo W) dv/dt = -i, the overlap's other side being the fixed
    gate, where i is the current whose drops across RS and RD leave the square
    law carrying it. Against a fourth-order Runge-Kutta integration of that
    equation, within 4 mV (as the plain discharge)."""
    beta, rd, rs = 40e-6 * 5, 2e3, 1e3
    c = 10e-12 + 3e-10 * 10e-6

    def current(v):
        if v <= 0:
            return 0.0
        return bisect(lambda i: drain_current(3.0 - i * rs, v - i * (rd + rs), beta, 1.0, 0.0) - i, 0.0, v / (rd + rs),
                      60)

    def slope(v):
        return -current(v) / c

    v, t, h = 5.0, 0.0, 0.05e-9
    reference = {}
    for k in range(4001):
        reference[k] = v
        k1 = slope(v)
        k2 = slope(v + 0.5 * h * k1)
        k3 = slope(v + 0.5 * h * k2)
        k4 = slope(v + h * k3)
        v += h * (k1 + 2 * k2 + 2 * k3 + k4) / 6
    times = column(plot, 'time')
    for name in names:
        for t, v in zip(times, column(plot, name)):
            k = min(int(t / h), 3999)
            frac = t / h - k
            expected = reference[k] + frac * (reference[k + 1] - reference[k])
            check_close('v(%s) at %g s' % (name, t), v, expected, 0.0, 4e-3)


def check_resistive_discharge(plots):
    """The discharge through a device with RD and RS under incremental
    iteration."""
    resistive_discharge(only_plot(plots, 'transient'), ['out'])


def check_subckt_multiplier_discharge(plots):
    """The same discharge under plain iteration, and through a subcircuit
    instance of multiplier 2 into twice the capacitance: each device's
    current, conductances and overlap charge count twice, so the node follows
    the single device's curve."""
    resistive_discharge(only_plot(plots, 'transient'), ['out', 'out2'])


def check_gate_ramp(plots):
    """Below threshold by more than phi the Meyer gate capacitance is the
    oxide's, all to bulk, plus the three overlaps, each times m: a constant
    current ramps the internal gate down linearly, and the external gate
    sits I RG / m below it (the m gate resistances in parallel). Drain, source and bulk stay on ground, so the junction
    charges stay zero."""
    plot = only_plot(plots, 'transient')
    current, rg, m = 1e-6, 1e3, 2
    c = m * (3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6 + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6)
    times, gate = column(plot, 'time'), column(plot, 'g')
    if times[-1] < 2e-6 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s' % times[-1])
    for t, v in zip(times, gate):
        if t > 0:
            check_close('v(g) at %g s' % t, v, -current * t / c - current * rg / m, 1e-9, 1e-12)


# The gate held below threshold by more than phi in accumulation: the oxide
# capacitance, all to bulk, plus the three overlaps, a constant capacitance.
GATE_CAPACITANCE = 3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6 + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6


def gate_charge_points(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 20 or times[-1] < 10e-6 * (1 - 1e-9):
        raise AssertionError('%d points ending at %g s' % (len(times), times[-1]))
    return times, column(plot, 'in'), column(plot, 'g')


def check_gate_charge_first_order(plots):
    """The gate charged through 1 MOhm from a step down to -1 V, integrated by
    backward Euler at every step: C (v - v_before) / h = (v_in - v) / R,
    exact for this linear circuit, and near the exponential at the end."""
    times, node_in, gate = gate_charge_points(plots)
    tau = 1e6 * GATE_CAPACITANCE
    for p in range(1, len(times)):
        h = times[p] - times[p - 1]
        expected = (gate[p - 1] + h / tau * node_in[p]) / (1.0 + h / tau)
        check_close('v(g) at %g s' % times[p], gate[p], expected, 1e-9, 1e-15)
    check_close('v(g) at the end', gate[-1], -(1.0 - math.exp(-times[-1] / tau)), 0.0, 1e-2)


def check_gate_charge_trapezoidal(plots):
    """The same gate charged under the trapezoidal rule: the exponential of
    the RC time constant throughout, once the 1 ns edge is past."""
    times, _, gate = gate_charge_points(plots)
    tau = 1e6 * GATE_CAPACITANCE
    for t, v in zip(times, gate):
        if t > 0.1e-6:
            check_close('v(g) at %g s' % t, v, -(1.0 - math.exp(-(t - 1e-9) / tau)), 0.0, 1e-3)


def check_charge_model_gate_ramp(plots):
    """The charge-model variant in accumulation: the bulk charge follows the
    gate-bulk voltage one for one, so the gate holds the oxide capacitance
    plus the overlaps, the same as the Meyer gate below threshold, and ramps
    down the same."""
    check_gate_ramp(plots)


def check_junction_charge(plots):
    """A constant current I into a drain whose gate, source and bulk sit on
    ground charges the drain junction from zero bias: its depletion charge
    Q(v) = PB sum c (1 - (1 + v/PB)^(1-m)) / (1-m) (PB c log(1 + v/PB) at
    m = 1) equals I t. Bottom c0 = CJ AD = 2 pF; the third device adds a
    sidewall CJSW PD = 2 pF of its own grading. Within 2e-4 (the junctions'
    reverse and gmin currents take a few pA of the 1 uA)."""
    plot = only_plot(plots, 'transient')
    pb, c0, csw, current = 0.8, 2e-4 * 10e-9, 5e-10 * 4e-3, 1e-6

    def charge(v, c, m):
        if m == 1:
            return pb * c * math.log(1 + v / pb)
        return pb * c * ((1 + v / pb) ** (1 - m) - 1) / (1 - m)

    shapes = {
        'd1': lambda v: charge(v, c0, 0.5),
        'd2': lambda v: charge(v, c0, 1.0),
        'd3': lambda v: charge(v, c0, 0.33) + charge(v, csw, 0.25),
    }
    times = column(plot, 'time')
    if times[-1] < 3e-6 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s' % times[-1])
    for name, q in shapes.items():
        for t, v in zip(times, column(plot, name)):
            expected = bisect(lambda x: q(x) - current * t, 0.0, 10.0)
            check_close('v(%s) at %g s' % (name, t), v, expected, 2e-4, 1e-9)


def latch_check(high, low):
    def check(plots):
        plot = only_plot(plots, 'operating point')
        check_close('v(%s)' % high, column(plot, high)[0], VDD, 0.0, 1e-6)
        check_close('v(%s)' % low, column(plot, low)[0], 0.0, 0.0, 1e-6)
    return check


def ring_reference_period():
    """The ring's period from a fourth-order Runge-Kutta integration of
    C dv_k/dt = ip(v_{k-1}, v_k) - in(v_{k-1}, v_k), from the same initial
    voltages, measured as the netlist's result is."""
    beta, c, h = 50e-6 * 5, 1e-12, 5e-12

    def derivative(v):
        out = []
        for k in range(5):
            vin, vo = v[k - 1], v[k]
            i = drain_current(VDD - vin, VDD - vo, beta, 1.0, 0.0) - drain_current(vin, vo, beta, 1.0, 0.0)
            out.append(i / c)
        return out

    # Stage k drives node n(k+2) from n(k+1): index 0 is n1.
    v = [0.0, 5.0, 0.0, 5.0, 0.0]
    times, n1 = [0.0], [v[0]]
    t = 0.0
    while t < 120e-9:
        k1 = derivative(v)
        k2 = derivative([x + 0.5 * h * d for x, d in zip(v, k1)])
        k3 = derivative([x + 0.5 * h * d for x, d in zip(v, k2)])
        k4 = derivative([x + h * d for x, d in zip(v, k3)])
        v = [x + h / 6 * (a + 2 * b + 2 * cc + d) for x, a, b, cc, d in zip(v, k1, k2, k3, k4)]
        t += h
        times.append(t)
        n1.append(v[0])
    return mean_period(times, n1)


def mean_period(times, values, level=2.5, after=40e-9):
    """The mean spacing of the upward crossings of `level` after `after`."""
    crossings = []
    for i in range(1, len(times)):
        if times[i] > after and values[i - 1] < level <= values[i]:
            a = (level - values[i - 1]) / (values[i] - values[i - 1])
            crossings.append(times[i - 1] + a * (times[i] - times[i - 1]))
    if len(crossings) < 3:
        raise AssertionError('%d upward crossings, expected at least 3' % len(crossings))
    return (crossings[-1] - crossings[0]) / (len(crossings) - 1)


def check_ring(plots):
    plot = only_plot(plots, 'transient')
    period = mean_period(column(plot, 'time'), column(plot, 'n1'))
    check_close('ring period', period, ring_reference_period(), 1e-2)


def check_multiplier(plots):
    plot = only_plot(plots, 'operating point')
    # Drain-bulk junctions reverse biased by the drain voltage add gmin times it.
    n_channel = drain_current(3, 4, BETA, 1, 0.01)
    check_close('drain current of multiplier 1', -column(plot, 'vd1#p', 'i(vd1)')[0], n_channel + 4e-12, 1e-9)
    check_close('drain current of multiplier 2', -column(plot, 'vd2#p', 'i(vd2)')[0], 2 * (n_channel + 4e-12), 1e-9)
    # The p-channel device: vsg = 3, vsd = 4, KP W / L = 25u * 20 / 2.
    p_channel = drain_current(3, 4, 25e-6 * 20 / 2, 1, 0.02)
    check_close('p-channel drain current', column(plot, 'vdp#p', 'i(vdp)')[0], p_channel + 4e-12, 1e-9)
    check_close('p-channel source current "m3#s"', column(plot, 'm3#s')[0], p_channel, 1e-9)


def check_ground_row_dumped(folder, _):
    """The inverter's dumped ground rows hold minus the sum of its node rows
    (the source rows hold the source voltages)."""
    check_dumped_ground_rows(os.path.join(folder, 'matrix.txt'),
                             lambda n, rows: [rows['vdd'], rows['in'], rows['out']], 1e-5)


CASES = {
    'mos1_output_dc': Case('mos1_output_dc.cir', check=check_output),
    'mos1_reverse_steps_dc': Case('mos1_reverse_steps_dc.cir', check=check_reverse_steps),
    'mos1_inverter_dc': Case('mos1_inverter_dc.cir', check=check_inverter),
    'mos1_charge_model_inverter_dc': Case('mos1_charge_model_inverter_dc.cir', check=check_inverter),
    'mos1_mirror_dc': Case('mos1_mirror_dc.cir', check=check_mirror),
    'mos1_mirror_resistive_dc': Case('mos1_mirror_resistive_dc.cir', check=check_mirror_resistive),
    'mos1_common_source_ac': Case('mos1_common_source_ac.cir', check=check_common_source),
    'mos1_gate_capacitance_ac': Case('mos1_gate_capacitance_ac.cir', check=check_gate_capacitance),
    'mos1_discharge_tran': Case('mos1_discharge_tran.cir', check=check_discharge),
    'mos1_resistive_discharge_tran': Case('mos1_resistive_discharge_tran.cir', check=check_resistive_discharge),
    'mos1_subckt_multiplier_discharge_tran': Case('mos1_subckt_multiplier_discharge_tran.cir',
                                                  check=check_subckt_multiplier_discharge),
    'mos1_latch_op': Case('mos1_latch_op.cir', check=latch_check('q', 'qb')),
    'mos1_latch_other_op': Case('mos1_latch_other_op.cir', check=latch_check('qb', 'q')),
    'mos1_ring_tran': Case('mos1_ring_tran.cir', check=check_ring),
    'mos1_multiplier_op': Case('mos1_multiplier_op.cir', check=check_multiplier),
    'mos1_gate_ramp_tran': Case('mos1_gate_ramp_tran.cir', check=check_gate_ramp),
    'mos1_charge_model_gate_ramp_tran': Case('mos1_charge_model_gate_ramp_tran.cir',
                                             check=check_charge_model_gate_ramp),
    'mos1_junction_charge_tran': Case('mos1_junction_charge_tran.cir', check=check_junction_charge),
    'mos1_gate_charge_first_order_tran': Case('mos1_gate_charge_first_order_tran.cir',
                                              check=check_gate_charge_first_order),
    'mos1_gate_charge_trapezoidal_tran': Case('mos1_gate_charge_trapezoidal_tran.cir',
                                              check=check_gate_charge_trapezoidal),
    'mos1_inverter_matrix_dump_op': Case('mos1_inverter_matrix_dump_op.cir', folder_check=check_ground_row_dumped),
}
