"""End-to-end cases of the junction field-effect transistor: the output family
and the transfer curve against the square law (normal and inverse mode, both
channel types), a source follower's operating point and gain, the forward gate
junctions, and the temperature laws of threshold, beta and saturation
current, and the gate's depletion charge drawn by a constant current."""
import math

from netlist_checks import Case, check_close, column, only_plot

K_OVER_Q = 8.61708691805813e-05
ROOM = 300.15
GMIN = 1e-12


def square_law(beta, vto, lam, vgs, vds):
    """The n-channel drain current; a negative vds swaps source and drain."""
    if vds < 0:
        return -square_law(beta, vto, lam, vgs - vds, -vds)
    vgst = vgs - vto
    if vgst <= 0:
        return 0.0
    b = beta * (1 + lam * vds)
    return b * vgst * vgst if vgst < vds else b * vds * (2 * vgst - vds)


def junction(v, i_s=1e-14, n=1.0, t=ROOM):
    return i_s * math.expm1(v / (n * K_OVER_Q * t)) + GMIN * v


def drain_current(vgs, vds, beta=1e-3, vto=-2.0, lam=0.02):
    """Into the drain: the channel less the gate-drain junction's current."""
    return square_law(beta, vto, lam, vgs, vds) - junction(vgs - vds)


def check_output_family(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vd', 'v-sweep')
    if len(sweep) != 22:
        raise AssertionError('%d points, expected 22' % len(sweep))
    for name, vgs in (('j0', 0.0), ('j1', -0.5), ('j2', -1.0)):
        for vds, i in zip(sweep, column(plot, name + '#d')):
            expected = drain_current(vgs, vds)
            check_close('%s drain current at vds = %g' % (name, vds), i, expected, 1e-9, 1e-15)
    # The p-channel device at the negated voltages carries the negated current.
    for vds, i in zip(sweep, column(plot, 'jp#d')):
        check_close('jp drain current at vds = %g' % -vds, i, -drain_current(-0.5, vds), 1e-9, 1e-15)


def check_transfer(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vg', 'v-sweep')
    if len(sweep) != 31:
        raise AssertionError('%d points, expected 31' % len(sweep))
    for vgs, i in zip(sweep, column(plot, 'j1#d')):
        expected = 2 * square_law(1e-3, -2.0, 0.02, vgs, 5.0) - 2 * 1e-14 * math.expm1((vgs - 5) / (K_OVER_Q * ROOM)) \
            - GMIN * (vgs - 5)
        check_close('drain current at vgs = %g' % vgs, i, expected, 1e-9, 1e-15)


def follower_point(beta=1e-3, vto=-2.0, r=2e3):
    """The saturated follower at vin = 0: beta (vgs - vto)^2 = -vgs / r."""
    # beta r x^2 + x + vto = 0 with x = vgs - vto > 0
    x = (-1 + math.sqrt(1 - 4 * beta * r * vto)) / (2 * beta * r)
    vgs = x + vto
    return -vgs, 2 * beta * x


def check_follower(plots):
    plot = only_plot(plots, 'ac analysis')
    _, gm = follower_point()
    r = 2e3
    gain = gm * r / (1 + gm * r)
    frequencies = column(plot, 'frequency')
    if len(frequencies) != 5:
        raise AssertionError('%d frequencies, expected 5' % len(frequencies))
    for f, h in zip(frequencies, column(plot, 'v(out)', 'out')):
        check_close('gain at %g Hz' % f.real, h.real, gain, 1e-6)
        check_close('phase at %g Hz' % f.real, h.imag, 0.0, 0.0, 1e-12)


def check_gate_junction(plots):
    plot = only_plot(plots, 'operating point')
    n = 1.2
    # Half of 1 mA through each junction: v = n vt ln(I / is + 1).
    v27 = n * K_OVER_Q * ROOM * math.log(0.5e-3 / 1e-14 + 1)
    check_close('forward gate voltage at 27 C', column(plot, 'g')[0], v27, 1e-6)
    t = 350.15
    vt = K_OVER_Q * t
    r = t / ROOM
    is_t = 1e-14 * math.exp((r - 1) * 1.11 / (n * vt)) * r ** (3 / n)
    v77 = n * vt * math.log(0.5e-3 / is_t + 1)
    check_close('forward gate voltage at 77 C', column(plot, 'g2')[0], v77, 1e-6)


def check_temperature(plots):
    plot = only_plot(plots, 'operating point')
    d_t = 50
    beta = 1e-3 * 1.01 ** (-0.5 * d_t)
    vto = -2 - 2e-3 * d_t
    expected = beta * (-1 - vto) ** 2
    check_close('drain current at 77 C', column(plot, 'j1#d')[0], expected, 1e-7)


def check_gate_charge(plots):
    plot = only_plot(plots, 'transient')
    # 1 uA (reached after a 1 ns ramp) draws the charge Q = -1 uA (t - 0.5 ns)
    # from both depletion charges 2 C0 pb (1 - sqrt(1 - v / pb)), C0 = 1 pF,
    # pb = 1 V: v = pb (1 - (1 - Q / (4 C0 pb))^2), within the 10 uV that the
    # first steps along the ramp leave.
    times = column(plot, 'time')
    if times[-1] < 5e-6 * (1 - 1e-9):
        raise AssertionError('the run ended at %g s' % times[-1])
    for t, v in zip(times, column(plot, 'v(g)', 'g')):
        if t < 2e-9:
            continue
        q = -1e-6 * (t - 0.5e-9)
        expected = 1 - (1 - q / 4e-12) ** 2
        check_close('v(g) at %g s' % t, v, expected, 1e-4, 1e-5)


CASES = {
    'jfet_output_dc': Case('jfet_output_dc.cir', check=check_output_family),
    'jfet_transfer_dc': Case('jfet_transfer_dc.cir', check=check_transfer),
    'jfet_transfer_quad_dc': Case('jfet_transfer_quad_dc.cir', check=check_transfer),
    'jfet_follower_ac': Case('jfet_follower_ac.cir', check=check_follower),
    'jfet_gate_junction_op': Case('jfet_gate_junction_op.cir', check=check_gate_junction),
    'jfet_temperature_op': Case('jfet_temperature_op.cir', check=check_temperature),
    'jfet_gate_charge_tran': Case('jfet_gate_charge_tran.cir', check=check_gate_charge),
}
