"""End-to-end cases of the junction diode: the forward I-V of multipliers 1 and
2 and of an area factor, and of a diode with series resistance and emission
coefficient (anode driven, or anode grounded), in DC sweeps, against the
Shockley law with gmin."""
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


def series_resistance_check(forward):
    """The check of a diode with RS=20 and N=1.5 whose junction is forward
    biased by `forward` times the swept voltage: anode driven (1), or anode
    grounded with the cathode driven (-1)."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        sweep = column(plot, 'v1', 'v-sweep')
        if len(sweep) != 11:
            raise AssertionError('%d points, expected 11' % len(sweep))
        rs, n = 20.0, 1.5
        for v, i, i_n in zip(sweep, column(plot, 'd1#p'), column(plot, 'd1#n')):
            # The junction sees the applied voltage less the drop across RS.
            junction = forward * v - rs * i
            expected = 1e-14 * math.expm1(junction / (n * VT)) + GMIN * junction
            # Newton stops within the relative tolerance of 1e-3.
            check_close('d1 current at %g V' % v, i, expected, 1e-3, 1e-20)
            check_close('d1 n-terminal current at %g V' % v, i_n, -i, 1e-12, 1e-24)
        # At 1 V the series resistance takes a clear share of the voltage.
        if not 0.01 < rs * column(plot, 'd1#p')[-1] < 0.5:
            raise AssertionError('drop across RS at 1 V is %r V' % (rs * column(plot, 'd1#p')[-1]))
    return check


CASES = {
    'diode_multiplier_dc': Case('diode_multiplier_dc.cir', check=check_multiplier),
    'diode_series_dc': Case('diode_series_dc.cir', check=series_resistance_check(1)),
    'diode_grounded_anode_dc': Case('diode_grounded_anode_dc.cir', check=series_resistance_check(-1)),
}
