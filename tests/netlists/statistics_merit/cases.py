"""End-to-end cases of merit functions that measure waveforms and curves.
An RC step response and an RC low-pass, each with a Gaussian resistor, run a
sensitivity analysis and then its worst cases; the merit functions reduce
each step's waveform to one value (the time the output first crosses half
the step, its value at 1 us, the gain at 100 kHz), and the merit files of
both runs hold these values, against the closed forms at the nominal
resistor, at its tolerance and at the worst-case corners. Comparisons and
the conditional operator reach the evaluation unharmed; a merit function
that gives a value per time point fails the run, naming itself and the
cause."""
import base64
import glob
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

from netlist_checks import Case, analogue_plot, column, keep_temp_data, read_raw

TAU = 1e3 * 1e-9  # the nominal RC
TOLERANCE = 0.05  # of the Gaussian resistor, at its full extent


def local(tag):
    """The tag without its namespace."""
    return tag.split('}')[-1]


def merit_file(folder, suffix):
    """The values of the one merit file of that suffix under the folder:
    {expression: {case: value}}."""
    found = glob.glob(os.path.join(folder, '**', '*' + suffix), recursive=True)
    if len(found) != 1:
        raise AssertionError('expected one *%s file, found %r' % (suffix, found))
    functions = {}
    for element in ET.parse(found[0]).getroot().iter():
        if local(element.tag) == 'meritfunction':
            functions[element.get('value')] = {int(v.get('case')): float(v.get('value'))
                                               for v in element if local(v.tag) == 'sensval'}
    return functions


def check_values(what, got, expected, relative):
    """`got` and `expected` map case numbers to values."""
    if sorted(got) != sorted(expected):
        raise AssertionError('%s: cases %r, expected %r' % (what, sorted(got), sorted(expected)))
    for case, want in expected.items():
        if abs(got[case] - want) > relative * abs(want):
            raise AssertionError('%s, case %d: %r, expected %r' % (what, case, got[case], want))


def delay(r):
    """The time 1 - exp(-t / (R C)) reaches 0.5."""
    return r * TAU * math.log(2)


def value_at_1us(r):
    return 1 - math.exp(-1e-6 / (r * TAU))


def check_rc_step(folder, output):
    """Sensitivity: case 1 nominal, case 2 the resistor at +5 %. Worst cases,
    two per merit function: the delay is largest with the resistor high and
    smallest with it low; the value at 1 us the other way round."""
    low, high = 1 - TOLERANCE, 1 + TOLERANCE
    cross, value = 'cross(v(out), 0.5, rise)', 'valueat(v(out), 1u)'
    sensitivity = merit_file(folder, '-merit.qzmsw')
    check_values('sensitivity ' + cross, sensitivity.get(cross, {}), {1: delay(1), 2: delay(high)}, 2e-5)
    check_values('sensitivity ' + value, sensitivity.get(value, {}), {1: value_at_1us(1), 2: value_at_1us(high)},
                 2e-5)
    corners = [high, low, low, high]
    worst = merit_file(folder, '-wcmerit.qzmsw')
    check_values('worst case ' + cross, worst.get(cross, {}), {k + 1: delay(r) for k, r in enumerate(corners)}, 2e-5)
    check_values('worst case ' + value, worst.get(value, {}),
                 {k + 1: value_at_1us(r) for k, r in enumerate(corners)}, 2e-5)


def gain(r):
    return 1 / math.hypot(1, 2 * math.pi * 1e5 * r * TAU)


def check_rc_gain(folder, output):
    """The gain falls as the resistor rises: its maximum with the resistor low."""
    expression = 'valueat(mag(v(out)), 100k)'
    sensitivity = merit_file(folder, '-merit.qzmsw').get(expression, {})
    check_values('sensitivity gain', sensitivity, {1: gain(1), 2: gain(1 + TOLERANCE)}, 1e-9)
    worst = merit_file(folder, '-wcmerit.qzmsw').get(expression, {})
    check_values('worst-case gain', worst, {1: gain(1 - TOLERANCE), 2: gain(1 + TOLERANCE)}, 1e-9)


def check_conditional(folder, output):
    """v(out) = R2 / (R1 + R2): 0.75 nominal, 3/4.03 with R1 at +3 %, 3.09/4.09
    with R2 at +3 % (cases 2 and 3 in either order)."""
    functions = merit_file(folder, '-merit.qzmsw')
    above = functions.get('v(out) > 0.75 + 1m ? 1 : 0', {})
    below = functions.get('v(out) < 0.75 - 1m ? v(out) : -1', {})
    if sorted(functions) != sorted(['v(out) > 0.75 + 1m ? 1 : 0', 'v(out) < 0.75 - 1m ? v(out) : -1']):
        raise AssertionError('merit functions %r' % sorted(functions))
    if above.get(1) != 0 or sorted(above.values()) != [0, 0, 1]:
        raise AssertionError('v(out) above 0.751: %r' % above)
    expected = sorted([-1, -1, 3 / 4.03])
    if below.get(1) != -1 or any(abs(a - b) > 1e-9 for a, b in zip(sorted(below.values()), expected)) or \
            len(below) != 3:
        raise AssertionError('v(out) below 0.749: %r, expected %r' % (below, expected))


def check_no_front_end(folder, output):
    """A console run has no front end to open the reports: it says so, and
    runs no command in its place."""
    for command in ('msw_load_sensitivity_report', 'msw_write_worstcase_html'):
        if "'%s' is carried out by a front end, and this run has none: not run" % command not in output:
            raise AssertionError('no word that %s is not run' % command)
    if 'Unknown command' in output:
        raise AssertionError('a front-end command ran as a command of the console')


LOGGED = ['A1.period', 'A2.period', 'D1.is', 'D1.n', 'D2.is', 'D2.n', 'D3.is', 'D3.n']


def decoded(text):
    """A parameter log value: the Base64 of the double's eight bytes."""
    return struct.unpack('<d', base64.b64decode(text))[0]


def check_model_copies_log(folder, output):
    """Each diode and each pulse has a model copy of its own, with draws of
    its own: both logs list every copy's parameters in every run, and the
    values logged for a diode give its voltage, n Vt ln(1 mA / Is + 1)."""
    root = ET.parse(os.path.join(folder, 'out_p.qzmsw')).getroot()
    steps = [e for e in root.iter() if local(e.tag) == 'step']
    plot = analogue_plot(read_raw(os.path.join(folder, 'out.raw')), 'dc transfer')
    voltages = {d: column(plot, 'v(%s)' % node, node) for d, node in (('D1', 'a'), ('D2', 'b'), ('D3', 'c'))}
    vt = 1.380649e-23 * 300.15 / 1.602176634e-19
    if len(steps) != 2:
        raise AssertionError('%d runs logged, expected 2' % len(steps))
    for run, step in enumerate(steps):
        used = {p.get('name'): decoded(p.get('usedvalue')) for p in step if local(p.tag) == 'parameter'}
        if sorted(used) != LOGGED:
            raise AssertionError('run %d logs %r, expected %r' % (run + 1, sorted(used), LOGGED))
        if len({used[d + '.is'] for d in voltages}) != 3 or len({used['A1.period'], used['A2.period']}) != 2:
            raise AssertionError('run %d: the copies share draws: %r' % (run + 1, used))
        for diode, v in voltages.items():
            want = used[diode + '.n'] * vt * math.log(1e-3 / used[diode + '.is'] + 1)
            if abs(v[run] - want) > 1e-4 * want:
                raise AssertionError('run %d: v of %s %r, the logged values give %r' % (run + 1, diode, v[run], want))
    text = open(os.path.join(folder, 'params.log')).read().split('Run ')[1:]
    width = max(len(name) for name in LOGGED)
    for run, block in enumerate(text):
        names = sorted(line[:width].rstrip('.') for line in block.splitlines()[1:] if line.strip())
        if names != LOGGED:
            raise AssertionError('text log, run %d: %r, expected %r' % (run + 1, names, LOGGED))
    if len(text) != 2:
        raise AssertionError('text log holds %d runs, expected 2' % len(text))


def check_style_sheet(folder, output):
    """The report links the style sheet of the program's share folder, found
    beside the program's own folder as in an installed tree; the build puts
    it there."""
    page = open(os.path.join(folder, 'sens.html'), encoding='utf-8').read()
    links = re.findall(r'<link rel="stylesheet" href="([^"]*)">', page)
    beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), '..', 'share', 'html', 'css', 'msw.css')
    if len(links) != 1 or os.path.realpath(links[0]) != os.path.realpath(beside):
        raise AssertionError('style sheet %r, expected %s' % (links, os.path.realpath(beside)))
    if not os.path.isfile(links[0]):
        raise AssertionError('style sheet %s does not exist' % links[0])


OTHER_CIRCUIT = """<?xml version="1.0" encoding="UTF-8"?>
<msw version="1.0" rev="1">
    <steps><step name="nominal" case="1"/><step name="PDF:gauss/C9" case="2"/></steps>
    <meritfunction name="dc" value="v(out)"><sensval value="1" case="1"/><sensval value="2" case="2"/></meritfunction>
</msw>
"""


def other_circuit_netlist(folder):
    """A worst-case run given the sensitivity file of another circuit."""
    with open(os.path.join(folder, 'other.qzmsw'), 'w') as f:
        f.write(OTHER_CIRCUIT)
    path = os.path.join(folder, 'other_circuit.cir')
    with open(path, 'w') as f:
        f.write('A worst-case run on the sensitivity file of another circuit\nV1 in 0 dc 1\n'
                'R1 in out {1k*gauss(0.03)}\nR2 out 0 1k\n.dc V1 1 1 1 SWEEP wc infile=other.qzmsw\n.end\n')
    return path


CASES = {
    # The merit files are temporary data, kept for the checks.
    'statistics_merit_rc_step_tran': Case('rc_step_merit_tran.cir', data_file=None, folder_check=check_rc_step,
                                          environment=keep_temp_data),
    'statistics_merit_rc_gain_ac': Case('rc_gain_merit_ac.cir', data_file=None, folder_check=check_rc_gain,
                                        environment=keep_temp_data),
    'statistics_merit_conditional_dc': Case('conditional_merit_dc.cir', folder_check=check_conditional,
                                            environment=keep_temp_data),
    'statistics_merit_unreduced_tran': Case('unreduced_merit_tran.cir', exit_code=1,
                                            message="Sensitivity analysis: Merit function 'v(out)': evaluation "
                                                    "failed: step 1 holds"),
    'statistics_merit_front_end_reports_dc': Case('front_end_reports_dc.cir', data_file=None,
                                                  folder_check=check_no_front_end),
    'statistics_merit_model_copies_log_dc': Case('model_copies_log_dc.cir', folder_check=check_model_copies_log),
    # The cause first, then what failed of it.
    'statistics_merit_cause_first_dc': Case(other_circuit_netlist, exit_code=1, data_file=None,
                                            message="*** ERROR *** Sensitivity file 'other.qzmsw': file contents do "
                                                    "not match circuit. Cannot run worst case analysis\n*** ERROR *** "
                                                    "Worst case analysis failed: could not load sensitivity file"),
    'statistics_merit_report_style_sheet_dc': Case('report_style_sheet_dc.cir', folder_check=check_style_sheet),
}
