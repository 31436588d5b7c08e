"""End-to-end cases of the level-2 MOSFET: an n-channel output family with
body effect against the bulk-charge law and its saturation voltage, without
velocity saturation in closed form and with it as the smallest positive root
of its quartic (found here by bisection); and a CMOS inverter's transfer
curve against the level-2 law with length modulation; a common-source
amplifier's gain with the drain-source shunt inside the output conductance.
The charge-model variant (level 32): the same output family, and the gate
capacitance of a saturated device (two thirds of the oxide plus the
overlaps) in a small-signal run and in a transient gate ramp, where the
gate current is that capacitance times the slope and vanishes when the ramp
stops; and a level-2 model under the charge-model option, whose depleted
gate sees the slope of the bulk charge, not the Meyer capacitance."""
import math

from netlist_checks import Case, check_close, column, only_plot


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


VTO, GAMMA, PHI = 1.0, 0.5, 0.7
BETA = 50e-6 * 10 / 2
VBI = VTO - GAMMA * math.sqrt(PHI)


def bulk_charge_current(vgs, vds):
    """The level-2 current at vbs = 0 below saturation."""
    return BETA * ((vgs - VBI - vds / 2) * vds - 2.0 / 3 * GAMMA * ((PHI + vds) ** 1.5 - PHI ** 1.5))


def saturation_voltage(vgs):
    """Where the bulk-charge current stops rising: vgs - vbi - v = gamma sqrt(phi + v)."""
    a, g2 = vgs - VBI, GAMMA * GAMMA
    return a + g2 / 2 * (1 - math.sqrt(1 + 4 * (a + PHI) / g2))


def velocity_saturation_voltage(vgs, vmax=5e4, length=2e-6, mobility=600e-4):
    """r^2 - phi, r the smallest positive root of the saturation quartic."""
    a, gd, p = vgs - VBI, GAMMA, PHI
    xv = vmax * length / mobility
    v1 = a + p
    k = (gd * 1.33333333333333, -2 * (v1 + xv), -2 * gd * xv,
         2 * (xv + p) * v1 - p * p - p ** 1.5 * 1.33333333333333 * gd)
    quartic = lambda r: (((r + k[0]) * r + k[1]) * r + k[2]) * r + k[3]
    steps = 20000
    for n in range(steps):
        lo, hi = 10.0 * n / steps, 10.0 * (n + 1) / steps
        if lo > 0 and (quartic(lo) < 0) != (quartic(hi) < 0):
            r = bisect(quartic, lo, hi)
            return r * r - p
    raise AssertionError('the quartic has no positive root')


def check_output(plots):
    plot = only_plot(plots, 'dc transfer')
    vd = column(plot, 'vd', 'v-sweep')
    if len(vd) != 21:
        raise AssertionError('%d points, expected 21' % len(vd))
    families = ((('m1#d', 1.5), ('m2#d', 2.0), ('m3#d', 3.0)), saturation_voltage), \
               ((('m4#d', 1.5), ('m5#d', 2.0), ('m6#d', 3.0)), velocity_saturation_voltage)
    for devices, vdsat_of in families:
        for name, vg in devices:
            vdsat = vdsat_of(vg)
            if vdsat_of is velocity_saturation_voltage and not 0 < vdsat < saturation_voltage(vg):
                raise AssertionError('%s: velocity saturation voltage %g not below %g'
                                     % (name, vdsat, saturation_voltage(vg)))
            for v, i in zip(vd, column(plot, name)):
                expected = bulk_charge_current(vg, min(v, vdsat))
                check_close('%s at vds %g' % (name, v), i, expected, 1e-6, 1e-10)


VDD = 5.0
BN, BP = 50e-6 * 5, 25e-6 * 5  # the inverter's n- and p-channel factors
LAMBDA = 0.01


def square_law(vgs, vds, beta):
    """The level-2 law without body effect: the square law with the channel
    shortened by lambda vds."""
    vgst = vgs - 1.0
    if vgst <= 0:
        return 0.0
    b = beta / (1 - LAMBDA * vds)
    return 0.5 * b * vgst * vgst if vgst <= vds else b * vds * (vgst - 0.5 * vds)


def inverter_out(vin):
    """The output at which the n-channel current equals the p-channel one."""
    return bisect(lambda vout: square_law(vin, vout, BN) - square_law(VDD - vin, VDD - vout, BP), -1e-3, VDD + 1e-3)


def check_inverter(plots):
    plot = only_plot(plots, 'dc transfer')
    vin = column(plot, 'vin', 'v-sweep')
    out = column(plot, 'out')
    # Both saturated at vin = vout = vm.
    vm = bisect(lambda v: BN * (v - 1) ** 2 / (1 - LAMBDA * v) - BP * (VDD - v - 1) ** 2 / (1 - LAMBDA * (VDD - v)),
                1.0, 4.0)
    crossing = None
    for i in range(1, len(vin)):
        a, b = out[i - 1] - vin[i - 1], out[i] - vin[i]
        if a > 0 >= b:
            crossing = vin[i - 1] + (vin[i] - vin[i - 1]) * a / (a - b)
    if crossing is None:
        raise AssertionError('the output never crosses the input')
    check_close('switching threshold', crossing, vm, 0.0, 1e-3)
    for v, o in zip(vin, out):
        if abs(v - vm) > 0.1:
            check_close('v(out) at vin %g' % v, o, inverter_out(v), 0.0, 1e-5)
    check_close('v(out) at vin 0', out[0], VDD, 0.0, 1e-6)
    check_close('v(out) at vin 5', out[-1], 0.0, 0.0, 1e-6)


def check_common_source(plots):
    plot = only_plot(plots, 'ac')
    beta, vgst, lam, rd, rds = 50e-6 * 10, 0.6, 0.02, 10e3, 1e6

    def drain(v):
        return 0.5 * beta * vgst * vgst / (1 - lam * v) + v / rds
    vout = bisect(lambda v: VDD - rd * drain(v) - v, 0.0, VDD)
    # Saturation with the channel shortened by lambda vds: I = beta vgst^2 / (2 (1 - lambda vds)).
    gm = beta * vgst / (1 - lam * vout)
    gds = 0.5 * beta * vgst * vgst * lam / (1 - lam * vout) ** 2 + 1 / rds
    gain = -gm / (1 / rd + gds)
    for f, v in zip(column(plot, 'frequency'), column(plot, 'out')):
        check_close('gain at %g Hz' % f.real, v.real, gain, 1e-6)
        check_close('imaginary part at %g Hz' % f.real, v.imag, 0.0, 0.0, 1e-9)


SATURATED_GATE_CAPACITANCE = 0.666666666666667 * 3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6 \
    + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6


def check_gate_capacitance(plots):
    """The saturated gate capacitance seen through 100 kOhm."""
    plot = only_plot(plots, 'ac')
    for f, v in zip(column(plot, 'frequency'), column(plot, 'g')):
        expected = 1 / (1 + 2j * math.pi * f.real * 100e3 * SATURATED_GATE_CAPACITANCE)
        if abs(v - expected) > 1e-6 * abs(expected):
            raise AssertionError('v(g) at %g Hz = %r, expected %r' % (f.real, v, expected))


def check_depletion_capacitance(plots):
    """Between flat band and threshold the bulk charge over the oxide
    capacitance is -gamma/2 (sqrt(gamma^2 + 4 (vgb - vfb)) - gamma), with
    vfb = vto - phi - gamma sqrt(phi); its slope by the gate voltage gives
    the oxide's share gamma / sqrt(gamma^2 + 4 (vgb - vfb)); the Meyer
    model would give vgb - vto over -phi instead."""
    plot = only_plot(plots, 'ac')
    gamma, phi, vgb = 0.5, 0.6, 0.5
    vfb = 1 - phi - gamma * math.sqrt(phi)
    cox = 3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6
    c = cox * gamma / math.sqrt(gamma * gamma + 4 * (vgb - vfb)) + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6
    for f, v in zip(column(plot, 'frequency'), column(plot, 'g')):
        expected = 1 / (1 + 2j * math.pi * f.real * 100e3 * c)
        if abs(v - expected) > 1e-6 * abs(expected):
            raise AssertionError('v(g) at %g Hz = %r, expected %r' % (f.real, v, expected))


def check_gate_ramp(plots):
    """A 1 V/us ramp drives the capacitance times the slope into the
    saturated gate; the charge follows the gate voltage, so the current is
    zero before and after the ramp."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    current = column(plot, 'm1#g')
    for t, i in zip(times, current):
        if 0.15e-6 < t < 1.05e-6:
            check_close('gate current at %g s' % t, i, SATURATED_GATE_CAPACITANCE * 1e6, 1e-6)
        elif t < 0.09e-6 or t > 1.2e-6:
            check_close('gate current at %g s' % t, i, 0.0, 0.0, 1e-12)


CASES = {
    'mos2_output_dc': Case('mos2_output_dc.cir', check=check_output),
    'mos2_inverter_dc': Case('mos2_inverter_dc.cir', check=check_inverter),
    'mos2_common_source_ac': Case('mos2_common_source_ac.cir', check=check_common_source),
    'mos32_output_dc': Case('mos32_output_dc.cir', check=check_output),
    'mos32_gate_capacitance_ac': Case('mos32_gate_capacitance_ac.cir', check=check_gate_capacitance),
    'mos32_gate_ramp_tran': Case('mos32_gate_ramp_tran.cir', check=check_gate_ramp),
    'mos32_depletion_capacitance_ac': Case('mos32_depletion_capacitance_ac.cir', check=check_depletion_capacitance),
}
