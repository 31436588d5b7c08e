"""End-to-end cases of multi-step runs: an analysis repeated over the steps of
an outer sweep (a parameter, a device's value, a model parameter, the
temperature, a plain repeat) writes one result group with one division per
step, each checked against its closed form; the operating points of the
steps asked for with "writedcop" form a group of their own, one division per
step. A DC transfer curve steps a model parameter itself. A transient stores
the state of a diode at three times; a later run takes each stored state as
its operating point. Runs that cannot be done fail with their message."""
import glob
import math
import os

from netlist_checks import Case, check_close, column, keep_temp_data, only_plot, read_raw, temp_data_folder

# The constants the simulator uses.
BOLTZMANN = 1.3806226e-23
CHARGE = 1.6021918e-19


def divisions(plot, reference):
    """The rows of the plot split into divisions where the reference value
    starts again (it grows within a division)."""
    values = [abs(x) for x in column(plot, reference)]
    parts = []
    for i, row in enumerate(plot['points']):
        if i == 0 or values[i] <= values[i - 1]:
            parts.append([])
        parts[-1].append(row)
    return parts


def value_of(plot, row, *names):
    for name in names:
        if name in plot['variables']:
            return row[plot['variables'].index(name)]
    raise AssertionError('plot "%s" has none of %s among %s' % (plot['name'], names, plot['variables']))


def expect_divisions(plot, reference, count, points):
    parts = divisions(plot, reference)
    sizes = [len(p) for p in parts]
    if sizes != [points] * count:
        raise AssertionError('division sizes %s, expected %d divisions of %d points' % (sizes, count, points))
    if 'stepped' not in plot['flags']:
        raise AssertionError('flags "%s" lack "stepped"' % plot['flags'])
    return parts


def lowpass_check(resistances, capacitances):
    """One AC division per step of an RC low-pass, 16 frequencies each (five
    a decade from 10 Hz to 10 kHz)."""
    def check(plots):
        plot = only_plot(plots, 'ac analysis')
        parts = expect_divisions(plot, 'frequency', len(resistances), 16)
        for r, c, part in zip(resistances, capacitances, parts):
            for row in part:
                f = value_of(plot, row, 'frequency').real
                h = value_of(plot, row, 'v(out)', 'out')
                expected = 1.0 / complex(1.0, 2.0 * math.pi * f * r * c)
                check_close('|v(out)| at R = %g, C = %g, %g Hz' % (r, c, f), abs(h), abs(expected), 1e-9)
                check_close('phase at R = %g, C = %g, %g Hz' % (r, c, f), math.atan2(h.imag, h.real),
                            math.atan2(expected.imag, expected.real), 1e-9, 1e-12)
    return check


def check_temperature(plots):
    plot = only_plot(plots, 'dc transfer')
    parts = expect_divisions(plot, 'i1', 3, 2)
    for t, part in zip((-40.0, 27.0, 125.0), parts):
        for row in part:
            i = value_of(plot, row, 'i1')
            check_close('v(a) at %g A, %g C' % (i, t), value_of(plot, row, 'v(a)', 'a'),
                        i * 1e3 * (1 + 2e-3 * (t - 27)), 1e-9)


def check_model(plots):
    plot = only_plot(plots, 'dc transfer')
    parts = expect_divisions(plot, 'i1', 3, 2)
    vt = BOLTZMANN * (27 + 273.15) / CHARGE
    for saturation, part in zip((1e-15, 1e-14, 1e-13), parts):
        for row in part:
            i = value_of(plot, row, 'i1')
            check_close('v(a) at %g A, is = %g' % (i, saturation), value_of(plot, row, 'v(a)', 'a'),
                        vt * math.log(i / saturation + 1), 1e-6)


def check_model_inner(plots):
    plot = only_plot(plots, 'dc transfer')
    saturation = column(plot, 'dmod(is)')
    if saturation != [1e-15, 1e-14, 1e-13]:
        raise AssertionError('swept values %s, expected 1e-15, 1e-14, 1e-13' % saturation)
    vt = BOLTZMANN * (27 + 273.15) / CHARGE
    for s, v in zip(saturation, column(plot, 'v(a)', 'a')):
        check_close('v(a) at is = %g' % s, v, vt * math.log(1e-3 / s + 1), 1e-6)


def inner_sweep_check(reference, swept, node, law, relative=1e-9):
    """A DC transfer curve over one quantity that the temperature pass of a
    resistor or a diode turns into its loaded values: each point's node
    voltage follows the law of the swept value, not the value of the point
    before (a diode's within the Newton iteration's tolerance)."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        values = column(plot, reference)
        if values != list(swept):
            raise AssertionError('swept values %s, expected %s' % (values, list(swept)))
        for x, v in zip(swept, column(plot, 'v(%s)' % node, node)):
            check_close('v(%s) at %s = %g' % (node, reference, x), v, law(x), relative)
    return check


def diode_voltage(area):
    """The junction voltage of a diode of IS 1e-14 and the area at 1 mA."""
    vt = BOLTZMANN * (27 + 273.15) / CHARGE
    return vt * math.log(1e-3 / (area * 1e-14) + 1)


def check_repeat(plots):
    plot = only_plot(plots, 'dc transfer')
    for part in expect_divisions(plot, 'v1', 3, 3):
        for k, row in enumerate(part):
            check_close('v1 at point %d' % k, value_of(plot, row, 'v1'), 0.5 * k, 1e-12, 1e-15)
            check_close('v(out) at point %d' % k, value_of(plot, row, 'v(out)', 'out'), 0.375 * k, 1e-9, 1e-15)


RVALS = (1e3, 2e3, 4e3)


def operating_point_files(folder):
    """The plots of the operating-point data files the run kept in its temporary data folder."""
    plots = []
    for path in sorted(glob.glob(os.path.join(temp_data_folder(folder), '*.raw'))):
        if os.path.basename(path) != 'out.raw':
            plots += [p for p in read_raw(path) if p['name'].lower().startswith('operating point')]
    return plots


def check_writedcop(folder, _output):
    lowpass = only_plot(read_raw(os.path.join(folder, 'out.raw')), 'ac analysis')
    expect_divisions(lowpass, 'frequency', 3, 16)
    found = operating_point_files(folder)
    if len(found) != 1:
        raise AssertionError('%d operating-point data files, expected 1' % len(found))
    op = found[0]
    rows = op['points']
    if len(rows) != 3:
        raise AssertionError('%d operating points, expected one per step (3)' % len(rows))
    for r, row in zip(RVALS, rows):
        check_close('v(out) at rval = %g' % r, value_of(op, row, 'v(out)', 'out'), 10.0 * 1e3 / (1e3 + r), 1e-9)
        check_close('v(in) at rval = %g' % r, value_of(op, row, 'v(in)', 'in'), 10.0, 1e-12)


def check_snapshots(plots):
    """The diode's small-signal resistance at the currents of the three
    stored states (the source rises by 1 A/s): v(a) = 1 / gd with
    gd = (I + is) / vt. The states are Newton solutions of the transient,
    within its tolerances of the exact ones."""
    plot = only_plot(plots, 'ac analysis')
    rows = plot['points']
    if len(rows) != 3:
        raise AssertionError('%d points, expected one per snapshot (3)' % len(rows))
    vt = BOLTZMANN * (27 + 273.15) / CHARGE
    for k, row in enumerate(rows):
        current = 1e-3 * (k + 1)
        check_close('v(a) from the state at %g s' % current, abs(value_of(plot, row, 'v(a)', 'a')),
                    vt / (current + 1e-14), 1e-4)


CASES = {
    'sweep_param_ac': Case('param_ac.cir', check=lowpass_check(RVALS, (1e-6,) * 3)),
    'sweep_capacitor_ac': Case('capacitor_ac.cir', check=lowpass_check((1e3,) * 3, (1e-6, 2e-6, 4e-6))),
    'sweep_temperature_dc': Case('temperature_dc.cir', check=check_temperature),
    'sweep_model_dc': Case('model_dc.cir', check=check_model),
    'sweep_model_inner_dc': Case('model_inner_dc.cir', check=check_model_inner),
    'sweep_temperature_inner_dc': Case('temperature_inner_dc.cir', check=inner_sweep_check(
        'temperature', (-40, 27, 125), 'a', lambda t: 1.0 + 2e-3 * (t - 27))),
    'sweep_resistor_inner_dc': Case('resistor_inner_dc.cir', check=inner_sweep_check(
        'r1', (1e3, 2e3, 4e3), 'a', lambda r: 1e-3 * r)),
    'sweep_area_inner_dc': Case('area_inner_dc.cir', check=inner_sweep_check(
        '#area', (1, 2, 4), 'b', diode_voltage, 1e-6)),
    'sweep_repeat_dc': Case('repeat_dc.cir', check=check_repeat),
    'sweep_writedcop_ac': Case('writedcop_ac.cir', folder_check=check_writedcop, environment=keep_temp_data),
    'sweep_snapshot_ac': Case('snapshot_ac.cir', before=('snapshot_tran.cir',), check=check_snapshots),
    # Refused runs fail with their message instead of running the analysis once.
    'sweep_snapshot_dc_refused': Case('snapshot_dc.cir', before=('snapshot_tran.cir',), exit_code=1,
                                      message='Illegal snapshot usage'),
    'sweep_snapshot_none': Case('snapshot_ac.cir', exit_code=1,
                                message='Invalid STEP specification for snapshot sweep'),
    'sweep_snapshot_tran_refused': Case('snapshot_tran_refused.cir', before=('snapshot_tran.cir',), exit_code=1,
                                        message='A snapshot sweep cannot be applied to a transient analysis'),
}
