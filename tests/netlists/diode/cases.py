"""End-to-end cases of the junction diode: the forward I-V of multipliers 1 and
2 and of an area factor in a DC sweep, against the Shockley law with gmin."""
import math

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


CASES = {
    'diode_multiplier_dc': Case('diode_multiplier_dc.cir', check=check_multiplier),
}
