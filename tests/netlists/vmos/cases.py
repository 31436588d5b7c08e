"""End-to-end cases of the VMOS: a power switch pulling a resistive load,
its current along a gate sweep and its on-resistance against the square law
solved with the series resistances here, and its switching edges into a
capacitive load against an independent integration of the same circuit
equation."""
import math

from netlist_checks import Case, check_close, column, only_plot


def channel_current(vgs, vds, kp, vto, lam):
    """The square law of an n-channel device with vds >= 0."""
    vgst = vgs - vto
    if vgst <= 0:
        return 0.0
    beta = kp * (1 + lam * vds)
    return 0.5 * beta * vgst * vgst if vgst <= vds else beta * vds * (vgst - 0.5 * vds)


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


VDD, RL = 20.0, 10.0
KP, VTO, LAM, RD, RS = 4.0, 2.5, 0.01, 0.05, 0.02


def switch_current(vg):
    """The drain current I at which the channel, between v(d) - I rd and
    I rs, carries what the load delivers: v(d) = VDD - RL I."""
    def excess(i):
        vd = VDD - RL * i
        return channel_current(vg - i * RS, vd - i * (RD + RS), KP, VTO, LAM) - i
    return bisect(excess, 0.0, VDD / RL)


def check_dc(plots):
    plot = only_plot(plots, 'dc transfer')
    vg = column(plot, 'vg', 'v-sweep')
    if len(vg) != 21:
        raise AssertionError('%d points, expected 21' % len(vg))
    for g, d, i in zip(vg, column(plot, 'd'), column(plot, 'm1#d')):
        expected = switch_current(g)
        check_close('drain current at vg %g' % g, i, expected, 1e-6, 1e-9)
        check_close('v(d) at vg %g' % g, d, VDD - RL * expected, 1e-6, 1e-8)
    # Fully on: the drain-source resistance is rd + rs plus the channel's
    # linear-region resistance vds / I at its own bias.
    i = column(plot, 'm1#d')[-1]
    vds = VDD - RL * i - i * (RD + RS)
    vgst = 10 - i * RS - VTO
    channel = 1 / (KP * (1 + LAM * vds) * (vgst - 0.5 * vds))
    check_close('on-resistance', column(plot, 'd')[-1] / i, RD + RS + channel, 1e-6)
    if not 0.1 < RD + RS + channel < 0.11:
        raise AssertionError('on-resistance %g outside 0.1 to 0.11 ohm' % (RD + RS + channel))


KP_T, CL = 0.2, 1e-9


def gate(t):
    """PULSE(0 10 20n 1n 1n 50n 200n) over the first period."""
    edges = [(0.0, 0.0), (20e-9, 0.0), (21e-9, 10.0), (71e-9, 10.0), (72e-9, 0.0)]
    for (t0, v0), (t1, v1) in zip(edges, edges[1:]):
        if t0 <= t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    return 0.0


def drain_reference(times):
    """C dv/dt = (VDD - v) / RL - Id(vg(t), v) from v = VDD, by fourth-order
    Runge-Kutta in steps of 1 ps, sampled at the given times."""
    def slope(t, v):
        return ((VDD - v) / RL - channel_current(gate(t), v, KP_T, VTO, 0.0)) / CL
    h, t, v, out = 1e-12, 0.0, VDD, []
    for target in times:
        while t < target - 1e-18:
            step = min(h, target - t)
            k1 = slope(t, v)
            k2 = slope(t + step / 2, v + step * k1 / 2)
            k3 = slope(t + step / 2, v + step * k2 / 2)
            k4 = slope(t + step, v + step * k3)
            v += step * (k1 + 2 * k2 + 2 * k3 + k4) / 6
            t += step
        out.append(v)
    return out


def check_tran(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    d = column(plot, 'd')
    for t, v, expected in zip(times, d, drain_reference(times)):
        check_close('v(d) at %g s' % t, v, expected, 0.0, 0.01)
    # The on state: the load against the channel's linear region.
    von = bisect(lambda v: (VDD - v) / RL - channel_current(10.0, v, KP_T, VTO, 0.0), 0.0, VDD)
    check_close('v(d) on at 70 ns', d[min(range(len(times)), key=lambda k: abs(times[k] - 70e-9))], von, 0.0, 1e-3)
    # The turn-on edge falls through 10 V within a few ns of the gate's rise;
    # the turn-off edge is the load's RC charge once the channel is off (the
    # gate below VTO from 71.75 ns on): 10 V at 71.75 ns + tau ln((20 - v0)/10),
    # v0 the drain voltage then.
    def crossing(after, rising):
        for k in range(1, len(times)):
            if times[k] > after and ((d[k - 1] < 10 <= d[k]) if rising else (d[k - 1] > 10 >= d[k])):
                return times[k - 1] + (times[k] - times[k - 1]) * (10 - d[k - 1]) / (d[k] - d[k - 1])
        raise AssertionError('no crossing of 10 V after %g s' % after)
    fall = crossing(20e-9, False)
    if not 20.25e-9 < fall < 24e-9:
        raise AssertionError('turn-on edge at %g s' % fall)
    rise = crossing(71e-9, True)
    v0 = drain_reference([71.75e-9])[0]
    check_close('turn-off edge', rise, 71.75e-9 + RL * CL * math.log((VDD - v0) / 10), 0.0, 0.05e-9)


CASES = {
    'vmos_switch_dc': Case('vmos_switch_dc.cir', check=check_dc),
    'vmos_switch_tran': Case('vmos_switch_tran.cir', check=check_tran),
}
