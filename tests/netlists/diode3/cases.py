"""End-to-end cases of the level-3 diode: the forward I-V of its area and
sidewall parts with the area and perimeter given, drawn (with shrink and width
offset) and taken from the model, and the reverse tunnelling current of area
and sidewall with its linear continuation, and the area and sidewall depletion charges
drawn by a constant current, against closed forms."""
import math

from netlist_checks import Case, check_close, column, only_plot

VT = 8.61708691805813e-05 * 300.15
GMIN = 1e-12
EXP50 = 5.18470552858707e21


def check_geometry(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 15:
        raise AssertionError('%d points, expected 15' % len(sweep))
    # is per unit area 1e-4, jsw per unit perimeter 1e-9.
    geometries = {
        'd1': (2e-10, 6e-5),               # given
        'd2': (6e-6 * 11e-6, 64e-6),       # (10u 0.5 + 1u)(20u 0.5 + 1u); 2 w + 4 xw + 2 l
        'd3': (1e-9, 1e-4),                # the model's area and perimeter
    }
    for name, (area, perimeter) in geometries.items():
        saturation = 1e-4 * area + 1e-9 * perimeter
        for v, i in zip(sweep, column(plot, name + '#p')):
            expected = saturation * math.expm1(v / VT) + GMIN * v
            check_close('%s current at %g V' % (name, v), i, expected, 1e-9, 1e-20)


def check_tunnelling(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'v1', 'v-sweep')
    if len(sweep) != 15:
        raise AssertionError('%d points, expected 15' % len(sweep))
    area, perimeter = 1e-9, 2e-4
    saturation = 1e-4 * area
    tunnel = (1e-3 + 1e-9 * perimeter / area) * area  # area and sidewall
    vtun = VT * 2
    for v, i in zip(sweep, column(plot, 'd1#p')):
        x = -v / vtun
        if x < 50:
            expected = GMIN * v - saturation - tunnel * math.expm1(x)
        else:
            expected = GMIN * v - saturation + tunnel + tunnel * (v / vtun + 49) * EXP50
        check_close('current at %g V' % v, i, expected, 1e-9)


def depletion_charge(v):
    """Area part (1e-9 x cjo 1e-3, vj 0.8, grading 1/2) and sidewall part
    (1e-4 x cjsw 1e-8, php 0.6, grading 1) below their switch points."""
    return 2 * 0.8 * 1e-12 * (1 - math.sqrt(1 - v / 0.8)) - 0.6 * 1e-12 * math.log(1 - v / 0.6)


def check_charge(plots):
    plot = only_plot(plots, 'transient')
    # 1 uA (reached after a 1 ns ramp) draws Q = -1 uA (t - 0.5 ns): the
    # voltage is where the two depletion charges together hold Q, within the
    # 10 uV that the first steps along the ramp leave.
    times = column(plot, 'time')
    if times[-1] < 5e-6 * (1 - 1e-9):
        raise AssertionError('the run ended at %g s' % times[-1])
    for t, v in zip(times, column(plot, 'v(a)', 'a')):
        if t < 2e-9:
            continue
        q = -1e-6 * (t - 0.5e-9)
        low, high = -100.0, 0.0
        for _ in range(200):
            mid = 0.5 * (low + high)
            if depletion_charge(mid) > q:
                high = mid
            else:
                low = mid
        check_close('v(a) at %g s' % t, v, 0.5 * (low + high), 1e-4, 1e-5)


CASES = {
    'diode3_geometry_dc': Case('diode3_geometry_dc.cir', check=check_geometry),
    'diode3_tunnel_dc': Case('diode3_tunnel_dc.cir', check=check_tunnelling),
    'diode3_charge_tran': Case('diode3_charge_tran.cir', check=check_charge),
}
