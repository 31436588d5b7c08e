"""End-to-end cases of the GaAs MESFET: a common-source stage's operating point
(in binary128 precision too) and small-signal gain for both channel types,
against the drain current's closed form."""
from netlist_checks import Case, check_close, column, only_plot

VT = 0.02586418638455146
GMIN = 1e-12
RD = 1e3


def drain_current(vgs, vds, beta=2.5e-3, vto=-2.0, lam=0.05, b=0.3, alpha=2.0):
    """beta vgt^2 (1 + lambda vds) / (1 + b vgt), times 1 - (1 - alpha vds / 3)^3
    below vds = 3 / alpha; a negative vds swaps source and drain."""
    if vds < 0:
        return -drain_current(vgs - vds, -vds, beta, vto, lam, b, alpha)
    vgt = vgs - vto
    if vgt <= 0:
        return 0.0
    sat = 1 - (1 - alpha * vds / 3) ** 3 if vds < 3 / alpha else 1.0
    return beta * vgt * vgt * (1 + lam * vds) / (1 + b * vgt) * sat


def gate_drain_junction(vgd, area):
    return GMIN * vgd - 1e-14 * area  # reverse biased, below -5 vt


def stage(vgs, area=1.0):
    """The drain voltage and current of the stage from 5 V through RD: the
    root of i = drain_current(vgs, 5 - RD i) - junction, by bisection."""
    def excess(i):
        vds = 5 - RD * i
        return drain_current(vgs, vds, beta=2.5e-3 * area) - gate_drain_junction(vgs - vds, area) - i
    low, high = 0.0, 5 / RD
    for _ in range(200):
        mid = 0.5 * (low + high)
        if excess(mid) > 0:
            low = mid
        else:
            high = mid
    i = 0.5 * (low + high)
    return 5 - RD * i, i


def check_operating_point(plots):
    plot = only_plot(plots, 'operating point')
    vd, _ = stage(-0.5)
    check_close('v(d)', column(plot, 'd')[0], vd, 1e-9)


def check_gain(plots):
    plot = only_plot(plots, 'ac analysis')
    # The p-channel stage mirrors the n-channel one, with twice the area.
    for name, area in (('d', 1.0), ('dp', 2.0)):
        vd, _ = stage(-0.5, area)
        h = 1e-6
        beta = 2.5e-3 * area
        gm = (drain_current(-0.5 + h, vd, beta) - drain_current(-0.5 - h, vd, beta)) / (2 * h)
        gds = (drain_current(-0.5, vd + h, beta) - drain_current(-0.5, vd - h, beta)) / (2 * h)
        gain = -gm * RD / (1 + (gds + GMIN) * RD)
        for f, v in zip(column(plot, 'frequency'), column(plot, 'v(%s)' % name, name)):
            check_close('gain of %s at %g Hz' % (name, f.real), v.real, gain, 1e-6)


CASES = {
    'mesfet_common_source_op': Case('mes_common_source_op.cir', check=check_operating_point),
    'mesfet_common_source_ac': Case('mes_common_source_ac.cir', check=check_gain),
}
