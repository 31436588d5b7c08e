"""End-to-end cases of the level-3 MOSFET: output characteristics of n- and
p-channel devices with mobility modulation and static feedback against the
closed form and three hand-worked bias points (the charge-model variant at
level 33 gives the same DC), the saturated gate capacitance of both, a five-stage ring oscillator's period against
an independent integration of the same circuit equations, and model
parameters refused at their limits."""
import math

from netlist_checks import Case, check_close, column, only_plot

COX = 3.45314379969e-11 / 1e-7  # F/m^2 at the default tox


def drain_current(vgs, vds, beta, vt, theta=0.0, eta=0.0, length=2e-6):
    """The level-3 channel current without body effect, doping, velocity
    saturation and weak inversion, in either direction: vth = vt - eta' vds
    with eta' = 8.15e-22 eta / (L^3 cox); fgate = 1 / (1 + theta (vgs -
    vth)); beta fgate (vgs - vth - vdse / 2) vdse with vdse = min(vds, vgs -
    vth)."""
    if vds < 0:
        return -drain_current(vgs - vds, -vds, beta, vt, theta, eta, length)
    vth = vt - 8.15e-22 * eta / (length ** 3 * COX) * vds
    vgst = vgs - vth
    if vgst <= 0:
        return 0.0
    vdse = min(vds, vgst)
    return beta / (1 + theta * vgst) * (vgst - 0.5 * vdse) * vdse


BETA = 50e-6 * 10 / 2  # KP W / L of the n-channel devices of the characteristics

# Worked by hand with eta' = 8.15e-22 * 0.5 / (8e-18 * 3.45314e-4) = 0.147511:
#   vgs 1.5, vds 0.25: vth 0.963122, vgst 0.536878, fgate 0.949048, linear:
#     2.5e-4 * 0.949048 * (0.536878 - 0.125) * 0.25 = 2.44307e-5 A
#   vgs 2, vds 1: vth 0.852489, vgst 1.147511, fgate 0.897061, linear:
#     2.5e-4 * 0.897061 * (1.147511 - 0.5) * 1 = 1.45214e-4 A
#   vgs 3, vds 5: vth 0.262447, vgst 2.737553, fgate 0.785081, saturated:
#     2.5e-4 * 0.785081 * 2.737553^2 / 2 = 7.35443e-4 A
HAND_WORKED = (('m1#d', 0.25, 2.44307e-5), ('m2#d', 1.0, 1.45214e-4), ('m3#d', 5.0, 7.35443e-4))


def check_output(plots):
    plot = only_plot(plots, 'dc transfer')
    vd = column(plot, 'vd', 'v-sweep')
    if len(vd) != 21:
        raise AssertionError('%d points, expected 21' % len(vd))
    for name, vds, expected in HAND_WORKED:
        check_close('%s at vds %g' % (name, vds), column(plot, name)[vd.index(vds)], expected, 1e-5)
    for name, vg in (('m1#d', 1.5), ('m2#d', 2.0), ('m3#d', 3.0)):
        for v, i in zip(vd, column(plot, name)):
            expected = drain_current(vg, v, BETA, 1.0, 0.1, 0.5)
            check_close('%s at vds %g' % (name, v), i, expected, 1e-6, 1e-10)
    # The p-channel device at the negated voltages: the negated current.
    for v, i in zip(vd, column(plot, 'mp1#d')):
        expected = -drain_current(2.0, v, 25e-6 * 20 / 2, 1.0, 0.1, 0.5)
        check_close('mp1#d at vds %g' % -v, i, expected, 1e-6, 1e-10)


VDD = 5.0


def ring_reference_period():
    """The ring's period from a fourth-order Runge-Kutta integration of
    C dv_k/dt = ip(v_{k-1}, v_k) - in(v_{k-1}, v_k), from the same initial
    voltages, measured as the netlist's result is. The gate capacitances
    (at most about 20 fF a stage) are left out against the 10 pF loads."""
    beta, c, h = 50e-6 * 5, 10e-12, 50e-12

    def derivative(v):
        out = []
        for k in range(5):
            vin, vo = v[k - 1], v[k]
            i = (drain_current(VDD - vin, VDD - vo, beta, 1.0, 0.05) -
                 drain_current(vin, vo, beta, 1.0, 0.05))
            out.append(i / c)
        return out

    v = [0.0, 5.0, 0.0, 5.0, 0.0]
    times, n1 = [0.0], [v[0]]
    t = 0.0
    while t < 1600e-9:
        k1 = derivative(v)
        k2 = derivative([x + 0.5 * h * d for x, d in zip(v, k1)])
        k3 = derivative([x + 0.5 * h * d for x, d in zip(v, k2)])
        k4 = derivative([x + h * d for x, d in zip(v, k3)])
        v = [x + h / 6 * (a + 2 * b + 2 * cc + d) for x, a, b, cc, d in zip(v, k1, k2, k3, k4)]
        t += h
        times.append(t)
        n1.append(v[0])
    return mean_period(times, n1)


def mean_period(times, values, level=2.5, after=400e-9):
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


def check_gate_capacitance(plots):
    """Saturation: two thirds of the oxide capacitance to the source (the
    Meyer model's constant 0.333333333333333 twice, the charge model's
    source share 0.666666666666667 of vgst), none to drain or bulk, and the
    three overlaps, seen through 100 kOhm."""
    plot = only_plot(plots, 'ac')
    cox = 3.45314379969e-11 / 20e-9 * 100e-6 * 10e-6
    c = 0.666666666666667 * cox + 0.3e-9 * 100e-6 * 2 + 0.2e-9 * 10e-6
    for f, v in zip(column(plot, 'frequency'), column(plot, 'g')):
        expected = 1 / (1 + 2j * math.pi * f.real * 100e3 * c)
        if abs(v - expected) > 1e-6 * abs(expected):
            raise AssertionError('v(g) at %g Hz = %r, expected %r' % (f.real, v, expected))


def check_limits(folder, output):
    """The two oxide thicknesses and the noise level are refused, each
    naming its limit; the negative flicker exponent is not."""
    for text in ("Error in model 'thin': TOX parameter is below minimum value of 1e-30",
                 "Error in model 'thick': TOX parameter is above maximum value of 1e+30",
                 "Error in model 'noisy': NLEV parameter is above maximum value of 3"):
        if text not in output:
            raise AssertionError('missing: %s' % text)
    if "model 'flicker'" in output:
        raise AssertionError('a negative AF was refused')


CASES = {
    'mos3_output_dc': Case('mos3_output_dc.cir', check=check_output),
    'mos3_charge_model_output_dc': Case('mos3_charge_model_output_dc.cir', check=check_output),
    'mos3_gate_capacitance_ac': Case('mos3_gate_capacitance_ac.cir', check=check_gate_capacitance),
    'mos3_charge_model_gate_capacitance_ac': Case('mos3_charge_model_gate_capacitance_ac.cir',
                                                  check=check_gate_capacitance),
    'mos3_limits_op': Case('mos3_limits_op.cir', exit_code=1, data_file=None, list_file=None,
                           folder_check=check_limits),
    'mos3_ring_tran': Case('mos3_ring_tran.cir', check=check_ring),
}
