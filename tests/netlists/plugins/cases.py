"""End-to-end cases of the device plug-ins loaded from the program's "devices"
folder: the reverse-recovery diode beside the built-in diode and its moving
charge under a current step, and its series resistance stepped up from zero,
which the run refuses after the first step; the magnetic-core winding's B-H curves under a
slow sine current, its runaway current when a voltage step saturates the
core, and its inductance with and without the gap."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot

VT = 8.61708691805813e-05 * 300.15
GMIN = 1e-12
MU = 1.25663e-6  # the core model's rounded permeability of free space
# The core model's defaults: a = 1000 A/m, Ms = 1e6 A/m, path 1 cm, area 0.1 cm^2, 100 turns.
A, MS, LE, AE, TURNS = 1000.0, 1e6, 0.01, 1e-5, 100.0


def check_parvel_dc(plots):
    """At a DC point the moving charge has settled: iD = IS (e^(vd/Vt) - 1)
    tau / (tau + tt) + gmin vd, 2/3 of IS with the default lifetimes, so with
    1.5 times the built-in diode's IS the two agree."""
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep', 'v(v1)')
    if len(sweep) != 29:
        raise AssertionError('%d points, expected 29' % len(sweep))
    for v1, va, vb in zip(sweep, column(plot, 'v(a)', 'a'), column(plot, 'v(b)', 'b')):
        current = (v1 - va) / 1e3
        expected = 1.5e-14 * math.expm1(va / VT) * 2.0 / 3.0 + GMIN * va
        check_close('diode current at %g V' % v1, current, expected, 1e-6, 1e-15)
        check_close('v(a) beside v(b) at %g V' % v1, va, vb, 1e-9, 1e-12)


def check_parvel_charge(plots):
    """A current step I: the junction holds qE - qM at I tt, so the moving
    charge follows dqM/dt = I - qM/tau, qM = I tau (1 - e^(-t/tau)), and the
    junction voltage is n Vt ln((qM + I tt) / (tau IS) + 1): it rises by
    Vt ln(1.5) as the charge settles."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    va = column(plot, 'v(a)', 'a')
    if len(times) < 20:
        raise AssertionError('%d points, expected at least 20' % len(times))
    current, tau, tt, saturation = 1e-3, 1e-5, 5e-6, 1e-15
    for t, v in zip(times, va):
        if t < 0.1e-6:  # the 1 ns rise and the first steps after it
            continue
        charge = current * tau * -math.expm1(-(t - 1e-9) / tau)
        expected = VT * math.log((charge + current * tt) / (tau * saturation) + 1)
        check_close('v(a) at %g s' % t, v, expected, 0.0, 1e-4)
    if times[-1] < 39e-6:
        raise AssertionError('the run ends at %g s, expected 40 us' % times[-1])


def curve(langevin, h):
    if not langevin:
        return h / (A + abs(h))
    x = h / A
    # Near 0 the closed form cancels: its Taylor series there.
    return 1 / math.tanh(x) - 1 / x if abs(x) > 1e-2 else x * (1 / 3 - x * x * (1 / 45 - x * x * 2 / 945))


# The largest winding voltage: the curves' slope at 0 (1/a) times the field's
# largest rate n 0.5 A 2 pi 1 kHz / le.
PEAK_BH_VOLTAGE = TURNS * AE * MU * MS / A * TURNS * 0.5 * 2 * math.pi * 1e3 / LE


def check_bh(plots):
    """The winding voltage is the change of the flux linkage n ae mu Ms G(H)
    with H = n I / le: over each step of the run the change of the curve's
    value between the step's ends is the step times the voltage at its end
    (a backward-Euler step) or the mean of the voltages at its ends (a
    trapezoidal step)."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 50:
        raise AssertionError('%d points, expected at least 50' % len(times))
    scale = TURNS * AE * MU * MS
    for node, langevin in (('a', False), ('b', True)):
        v = column(plot, 'v(%s)' % node, node)
        for k in range(1, len(times)):
            h0 = TURNS * 0.5 * math.sin(2 * math.pi * 1e3 * times[k - 1]) / LE
            h1 = TURNS * 0.5 * math.sin(2 * math.pi * 1e3 * times[k]) / LE
            mean = scale * (curve(langevin, h1) - curve(langevin, h0)) / (times[k] - times[k - 1])
            error = min(abs(v[k] - mean), abs((v[k] + v[k - 1]) / 2 - mean))
            check_close('v(%s) over the step to %g s' % (node, times[k]), error, 0.0, 0.0, 1e-5 * PEAK_BH_VOLTAGE)


def check_saturation(plots):
    """The flux linkage grows as E t (from the middle of the source's 1 ns
    rise); on the rational curve the current is le a G / (n (1 - G)) with
    G = E t / (n ae mu Ms): it runs away as G nears 1."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    current = [-i for i in column(plot, 'v1#p')]
    saturated = TURNS * AE * MU * MS
    checked = 0
    for t, i in zip(times, current):
        flux = t * t / 2e-9 if t < 1e-9 else t - 0.5e-9
        g = flux / saturated
        if g > 0.95:
            break
        expected = LE * A * g / (TURNS * (1 - g))
        check_close('winding current at %g s' % t, i, expected, 1e-5, 1e-9)
        checked += 1
    if checked < 50:
        raise AssertionError('%d points checked, expected at least 50' % checked)
    late = max(i for t, i in zip(times, current) if t <= 0.95 * saturated)
    early = max(i for t, i in zip(times, current) if t <= 0.095 * saturated)
    if late < 100 * early:
        raise AssertionError('current %g at 0.95 saturation, %g at a tenth of that time: no runaway' % (late, early))


def check_gap(plots):
    """v = j w L at 1 A: L = n^2 mu ae chi / le / (1 + lgmin + chi lg / le)
    with chi = Ms/a; an effective permeability ue gives n^2 mu ae ue / le."""
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    chi = MS / A
    expected = {
        'a': TURNS ** 2 * MU * AE * chi / LE / (1 + 1e-12),
        'b': TURNS ** 2 * MU * AE * chi / LE / (1 + 1e-12 + chi * 1e-4 / LE),
        'c': TURNS ** 2 * MU * AE * 250 / LE,
    }
    for node, inductance in expected.items():
        for f, v in zip(frequencies, column(plot, 'v(%s)' % node, node)):
            w = 2 * math.pi * f
            check_close('L from v(%s) at %g Hz' % (node, f), v.imag / w, inductance, 1e-9)
            check_close('loss in v(%s) at %g Hz' % (node, f), v.real, 0.0, 0.0, 1e-9 * w * inductance)


def check_langevin_gap(plots):
    """In DC the winding is a short whose core node holds V with
    I = V (1 + lgmin) + Ms lg G / n and G = G(n V / le) on the Langevin
    curve: at every point of the sweep through the small fields, where the
    curve's closed form cancels, the magnetisation that B gives and the V it
    leaves lie on the curve."""
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'i1')
    flux_density = column(plot, 'l1#b')
    if len(sweep) != 201:
        raise AssertionError('%d points, expected 201' % len(sweep))
    for i, b in zip(sweep[1:], flux_density[1:]):
        g = b / (MU * MS)
        v = (i - MS * 5e-4 * g / TURNS) / (1 + 1e-12)
        check_close('M/Ms at %g A' % i, g, curve(True, TURNS * v / LE), 1e-10)


def parvel_series_resistance_from_zero(folder):
    """parvel_dc.cir with the reverse-recovery diode's RS stepped from 0 to 10."""
    text = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'parvel_dc.cir')).read()
    path = os.path.join(folder, 'parvel_series_resistance_from_zero_dc.cir')
    with open(path, 'w') as f:
        f.write(text.replace('.dc V1 -2 5 0.25', '.dc V1 -2 5 0.25 SWEEP model drr param rs list 0 10'))
    return path


CASES = {
    'parvel_dc': Case('parvel_dc.cir', check=check_parvel_dc),
    # The inner node behind RS is made, or not, at setup.
    'parvel_series_resistance_from_zero_dc': Case(
        parvel_series_resistance_from_zero, exit_code=1, check=check_parvel_dc,
        message="Instance 'D1': a step of this run changes whether 'RS==0' holds"),
    'parvel_charge_tran': Case('parvel_charge_tran.cir', check=check_parvel_charge),
    'tormag_bh_tran': Case('tormag_bh_tran.cir', check=check_bh),
    'tormag_saturation_tran': Case('tormag_saturation_tran.cir', check=check_saturation),
    'tormag_gap_ac': Case('tormag_gap_ac.cir', check=check_gap),
    'tormag_langevin_gap_dc': Case('tormag_langevin_gap_dc.cir', check=check_langevin_gap),
}
