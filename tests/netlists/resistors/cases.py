"""End-to-end cases of the level-2 resistors: the geometry form (drawn length
and width, sheet resistance, narrowing, shrink, parallel copies, scale, the
model's own length and width, the model resistance), the temperature laws of
resistance and capacitance, the capacitance to ground from its three forms,
and the thermal and flicker noise, against closed forms; the terminal
currents of plain resistors in a binary128 RC transient; the AC
resistance of a basic resistor with copies and scale in its noise; the
rarely set parameters of basic resistors at a binary128 operating point; the
load forms of basic resistors with incremental iteration; the flicker noise
of a basic resistor with copies; a divider of batched resistors under a
ramp in a transient; and the currents and power that the operating-point
listing reads back from level-2 resistors."""
import math

from netlist_checks import Case, check_close, column, near, only_plot
from op_tables import operating_point_tables

BOLTZMANN = 1.3806226e-23
ROOM = 300.15


def resistances(plots):
    """The resistance each 1 V source sees: -1 / its branch current."""
    plot = only_plot(plots, 'operating point')
    return {name[:-2]: -1 / column(plot, name)[0] for name in plot['variables']
            if name.startswith('v') and name.endswith('#p')}


def check_geometry(plots):
    expected = {
        'v1': 500.0,   # rsh 100 x 10u / 2u
        'v2': 500.0,   # (12u - 2 x 1u) / (3u - 2 x 0.5u)
        'v3': 500.0,   # shrink 0.5: 10u / 2u
        'v4': 250.0,   # the model's "res"
        'v5': 250.0,   # m = 2
        'v6': 3000.0,  # scale 3
        'v7': 500.0,   # the model's drawn length and width
        'v8': 500.0,   # version 8.0, narrowed
    }
    found = resistances(plots)
    for source, r in expected.items():
        check_close('resistance seen by %s' % source, found[source], r, 1e-12)


def check_no_version_warning(text):
    if 'Unknown parameter' in text:
        raise AssertionError('the list file reports an unknown parameter: VERSION chose the device')


def check_temperature(plots):
    # 127 C, 100 K above the nominal 27 C: R = R0 (1 + tc1 dT + tc2 dT^2).
    def law(tc1, tc2, dT):
        return 1e3 * (1 + tc1 * dT + tc2 * dT * dT)
    expected = {
        'v1': law(1e-3, 1e-5, 100),  # the model's coefficients
        'v2': law(2e-3, 1e-5, 100),  # "value_1" in the instance's second value
        'v3': law(1e-3, 1e-5, 50),   # tref in kelvin: 350.15 K
        'v4': law(1e-3, 1e-5, 50),   # version 8.0: tref in Celsius, 77 C
        'v5': law(1e-3, 1e-5, 50),   # dtemp -50
    }
    found = resistances(plots)
    for source, r in expected.items():
        check_close('resistance seen by %s' % source, found[source], r, 1e-12)


EPSILON0 = 8.8542149e-12


def check_capacitance_ac(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    if len(frequencies) != 21:
        raise AssertionError('%d frequencies, expected 21' % len(frequencies))
    area, sidewall = 100e-6 * 10e-6, 2 * (100e-6 + 10e-6)
    # The N end's share of the capacitance to ground loads the far end of
    # 1 kohm: a first-order low-pass.
    capacitances = {
        'o1': 1e-9 * 0.5,                                  # "c", split evenly
        'o2': (area * 1e-3 + sidewall * 1e-10) * 0.7,      # cox and capsw, cratio 0.3
        'o3': area * EPSILON0 * 3.9 / 1e-8 * 0.5,          # the dielectric over "thick"
        'o4': 1e-9 * 1.1 * 0.5,                            # tc1c at 100 K above tref
        'o5': (area * 1e-3 + sidewall * 1e-10) * 1.1 * 0.5,  # version 8.0: the factor once
    }
    for node, c in capacitances.items():
        for f, v in zip(frequencies, column(plot, 'v(%s)' % node, node)):
            expected = 1 / complex(1, 2 * math.pi * f * 1e3 * c)
            check_close('|v(%s) - expected| at %g Hz' % (node, f), abs(v - expected), 0.0, 0.0,
                        1e-12 * abs(expected))


def check_capacitance_tran(plots):
    plot = only_plot(plots, 'transient')
    tau = 1e3 * 2e-9 * 0.5
    for t, v in zip(column(plot, 'time'), column(plot, 'v(out)', 'out')):
        # The 1 ns rise of the source, taken as a step at 0.5 ns.
        expected = 1 - math.exp(-(t - 0.5e-9) / tau) if t > 0.5e-9 else 0.0
        check_close('v(out) at %g s' % t, v, expected, 0.0, 1e-3)


def check_noise(plots):
    plot = only_plot(plots, 'noise spectral')
    frequencies = column(plot, 'frequency')
    onoise = column(plot, 'onoise')
    flicker = column(plot, 'r2#fl')
    thermal = column(plot, 'r2#bthermal')
    if len(frequencies) != 4:
        raise AssertionError('%d frequencies, expected 4' % len(frequencies))
    # Both resistors are 1 kohm: the output sees 500 ohm. R2's thermal noise
    # is scaled by its model's "noise" of 4; its flicker noise is
    # kf I^af / (L^lf W^wf f^ef) with I = 0.5 mA.
    thermal_r = 4 * BOLTZMANN * ROOM / 1e3 * 500 ** 2
    for f, total, fl, th in zip(frequencies, onoise, flicker, thermal):
        flicker_density = 1e-20 * 0.5e-3 ** 2 / (10e-6 * 2e-6) / f * 500 ** 2
        check_close('R2 thermal at %g Hz' % f, th, math.sqrt(4 * thermal_r), 1e-6)
        check_close('R2 flicker at %g Hz' % f, fl, math.sqrt(flicker_density), 1e-6)
        check_close('onoise at %g Hz' % f, total, math.sqrt(5 * thermal_r + flicker_density), 1e-6)


def check_probes_quad_tran(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    v_in, v_out = column(plot, 'in'), column(plot, 'out')
    tau = 800.0 * 1e-6  # R1 || R2 times C1
    if len(times) < 20 or not near(times[-1], 4e-3, 1e-9):
        raise AssertionError('%d points up to %r, expected at least 20 up to 4 ms' % (len(times), times[-1]))
    rows = zip(times, v_in, v_out, column(plot, 'r1#p'), column(plot, 'r1#n'),
               column(plot, 'r2#p'), column(plot, 'r2#n'), column(plot, 'c1#p'))
    for t, a, b, r1p, r1n, r2p, r2n, c1p in rows:
        check_close('v(out) at %g s' % t, b, 0.8 * -math.expm1(-t / tau), 0.0, 1e-3)
        check_close('i(R1) at %g s' % t, r1p, (a - b) / 1e3, 1e-9, 1e-18)
        check_close('i(R2) at %g s' % t, r2p, b / 4e3, 1e-9, 1e-18)
        check_close('R1 n-terminal at %g s' % t, r1n, -r1p, 1e-12, 1e-24)
        check_close('R2 n-terminal at %g s' % t, r2n, -r2p, 1e-12, 1e-24)
        # The node's currents sum to zero at every solved point.
        check_close('i(C1) at %g s' % t, c1p, r1p - r2p, 1e-6, 1e-12)


def check_ac_resistance(plots):
    # R2 is 2k in DC and 4k in AC, four copies scaled by 2: 2k in AC. The
    # output sees 1k || 2k || 1k = 400 ohm and 0.4 of the input.
    plot = only_plot(plots, 'noise spectral')
    four_kt = 4 * BOLTZMANN * ROOM
    onoise = math.sqrt(four_kt * (1 / 1e3 + 1 / 2e3 + 1 / 1e3)) * 400
    rows = zip(column(plot, 'frequency'), column(plot, 'onoise'), column(plot, 'inoise'),
               column(plot, 'r2#therm', 'R2#therm'))
    for f, total, referred, r2 in rows:
        check_close('onoise at %g Hz' % f, total, onoise, 1e-6)
        check_close('inoise at %g Hz' % f, referred, onoise / 0.4, 1e-6)
        check_close('R2 thermal at %g Hz' % f, r2, math.sqrt(four_kt / 2e3) * 400, 1e-6)


def check_rare_quad(plots):
    # The parameters few resistors set, solved in binary128: the AC resistance
    # leaves the DC value alone and makes R1 load itself through its own cells.
    expected = {
        'v1': 1e3,                                   # ac=2k
        'v2': 1e3 * (1 + 2e-3 * 50),                 # tc1 at dtemp 50 above nominal
        'v3': 100 * 10e-6 / 2e-6,                    # rsh l / w
        'v4': 4e3,                                   # scale 2
        'v5': 1e3 * (1 + 1e-3 * 100 + 1e-6 * 100 ** 2),  # tc pair at 127 C
    }
    found = resistances(plots)
    for source, r in expected.items():
        check_close('resistance seen by %s' % source, found[source], r, 1e-12)


def check_forms_incremental(plots):
    expected = {
        'v1': 1e3 / 4,     # batched, four copies
        'v2': 1e3 + 1e-6,  # 1 micro-ohm in branch form, in series with 1k
        'v3': 2e3 / 2,     # loads itself for its flicker noise, two copies
    }
    found = resistances(plots)
    for source, r in expected.items():
        check_close('resistance seen by %s' % source, found[source], r, 1e-12)
    plot = only_plot(plots, 'operating point')
    check_close('branch current of R2', column(plot, 'r2#p')[0], 1 / (1e3 + 1e-6), 1e-12)


def check_divider_ramp_tran(plots):
    # A divider of 3k over 1k: a quarter of the ramp at every point, and the
    # same current through both resistors.
    plot = only_plot(plots, 'transient')
    rows = zip(column(plot, 'time'), column(plot, 'v(in)', 'in'), column(plot, 'v(out)', 'out'),
               column(plot, 'r1#p'), column(plot, 'r2#p'))
    for t, vin, vout, i1, i2 in rows:
        ramp = 2 * t / 1e-3 if t <= 1e-3 else 2 - 3 * (t - 1e-3) / 1e-3
        check_close('v(in) at %g s' % t, vin, ramp, 1e-9, 1e-12)
        check_close('v(out) at %g s' % t, vout, vin / 4, 1e-12, 1e-15)
        check_close('r1 current at %g s' % t, i1, (vin - vout) / 3e3, 1e-12, 1e-18)
        check_close('r2 current at %g s' % t, i2, vout / 1e3, 1e-12, 1e-18)


def check_flicker_noise(plots):
    # R2 is two copies of 1k: 500 ohm, 2/3 V at the operating point. The
    # output sees 1k || 500 ohm; R2's flicker noise is m kf V^2 / f.
    plot = only_plot(plots, 'noise spectral')
    out = 1e3 * 500 / 1.5e3
    four_kt = 4 * BOLTZMANN * ROOM
    v = 2 * 500 / 1.5e3
    rows = zip(column(plot, 'frequency'), column(plot, 'onoise'), column(plot, 'r2#1overf'),
               column(plot, 'r2#therm'))
    for f, total, flicker, thermal in rows:
        flicker_density = 2 * 1e-12 * v * v / f
        check_close('R2 flicker at %g Hz' % f, flicker, math.sqrt(flicker_density) * out, 1e-6)
        check_close('R2 thermal at %g Hz' % f, thermal, math.sqrt(four_kt / 500) * out, 1e-6)
        check_close('onoise at %g Hz' % f, total,
                    math.sqrt(four_kt / 1e3 + four_kt / 500 + flicker_density) * out, 1e-6)


def check_readbacks(text):
    # Each resistor at 2 V: its resistance in DC (the expression's 1k (1 + 2 V)
    # for R1 and X4.R1) and its copies, m inside the resistance or the
    # subcircuit's multiplier; the readbacks count every copy.
    expected = {
        'R1': (3e3, 1),
        'R2': (1e3, 1),     # the AC resistance of 2k plays no part
        'R3': (500.0, 1),   # m = 2
        'X4.R1': (3e3, 2),
        'X5.R1': (1e3, 2),
    }
    (table,) = operating_point_tables(text, 'HspiceRes')
    for name, (resistance, copies) in expected.items():
        current = copies * 2 / resistance
        check_close('%s IP' % name, table[name]['IP'], current, 1e-8)
        check_close('%s IN' % name, table[name]['IN'], -current, 1e-8)
        check_close('%s Power' % name, table[name]['Power'], 2 * current, 1e-8)


CASES = {
    'resistors_r2_geometry_op': Case('r2_geometry_op.cir', check=check_geometry, list_check=check_no_version_warning),
    'resistors_r2_temperature_op': Case('r2_temperature_op.cir', check=check_temperature),
    'resistors_r2_capacitance_ac': Case('r2_capacitance_ac.cir', check=check_capacitance_ac),
    'resistors_r2_capacitance_tran': Case('r2_capacitance_tran.cir', check=check_capacitance_tran),
    'resistors_r2_noise': Case('r2_noise.cir', check=check_noise),
    'resistors_rc_probes_quad_tran': Case('rc_probes_quad_tran.cir', check=check_probes_quad_tran),
    'resistors_res_ac_resistance': Case('res_ac_resistance.cir', check=check_ac_resistance),
    'resistors_res_rare_quad_op': Case('res_rare_quad_op.cir', check=check_rare_quad),
    'resistors_res_forms_incremental_op': Case('res_forms_incremental_op.cir', check=check_forms_incremental),
    'resistors_res_flicker_noise': Case('res_flicker_noise.cir', check=check_flicker_noise),
    'resistors_res_divider_ramp_tran': Case('res_divider_ramp_tran.cir', check=check_divider_ramp_tran),
    'resistors_r2_readbacks_op': Case('r2_readbacks_op.cir', list_check=check_readbacks),
}
