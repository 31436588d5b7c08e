"""End-to-end cases of statistical runs. A divider of two resistors whose
values carry 3 % (three-sigma) Gaussian tolerances runs under Monte Carlo
with a fixed seed: the sample mean and standard deviation of its output
match the closed form within the sampling error of the run's size, and the
same seed gives the same runs. A lot tolerance moves both resistors together,
so the output does not spread while the current does. A sensitivity run
steps the nominal circuit and each random variable alone at its full
tolerance. A run divided among four processes covers every run once, each
process with draws of its own."""
import base64
import glob
import math
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

from netlist_checks import Case, column, keep_temp_data, netlist_text, only_plot, read_raw, temp_data_folder

# Relative standard deviation of a resistor of 3 % three-sigma tolerance.
SIGMA = 0.01


def divisions_of(plot, count):
    """One point per division: the values of v(out) and of the source's current."""
    out = column(plot, 'v(out)', 'out')
    current = column(plot, 'v1#p')
    if len(out) != count:
        raise AssertionError('%d points, expected %d (one per run)' % (len(out), count))
    if 'stepped' not in plot['flags']:
        raise AssertionError('flags "%s" lack "stepped"' % plot['flags'])
    return out, current


def mean_and_deviation(values):
    n = len(values)
    mean = sum(values) / n
    return mean, math.sqrt(sum((x - mean) ** 2 for x in values) / (n - 1))


def check_monte_divider(plots):
    out, _ = divisions_of(only_plot(plots, 'dc transfer'), 1000)
    mean, deviation = mean_and_deviation(out)
    # v = R2/(R1+R2) with R1, R2 independent: mean 1/2 by symmetry; to first
    # order dv = (dR2 - dR1)/4, so sigma(v) = sqrt(2)/4 * 0.01.
    sigma = math.sqrt(2) / 4 * SIGMA
    n = len(out)
    if abs(mean - 0.5) > 4 * sigma / math.sqrt(n):
        raise AssertionError('mean of v(out) %r, expected 0.5 within %r' % (mean, 4 * sigma / math.sqrt(n)))
    # The sample deviation's relative standard error is 1/sqrt(2(n-1)).
    if abs(deviation / sigma - 1) > 4 / math.sqrt(2 * (n - 1)):
        raise AssertionError('deviation of v(out) %r, expected %r' % (deviation, sigma))
    if len(set(out)) != n:
        raise AssertionError('runs repeat their values: %d distinct of %d' % (len(set(out)), n))


def check_monte_lot(plots):
    out, current = divisions_of(only_plot(plots, 'dc transfer'), 400)
    for v in out:
        if abs(v - 0.5) > 1e-12:
            raise AssertionError('v(out) %r: both resistors of one lot should move together' % v)
    # The current is -1 V / (2k (1 + 0.01 z)): relative deviation 1 %.
    mean, deviation = mean_and_deviation(current)
    n = len(current)
    if abs(mean / -0.5e-3 - 1) > 4 * SIGMA / math.sqrt(n) + 2 * SIGMA ** 2:
        raise AssertionError('mean current %r, expected -0.5 mA' % mean)
    if abs(deviation / (0.5e-3 * SIGMA) - 1) > 4 / math.sqrt(2 * (n - 1)):
        raise AssertionError('deviation of the current %r, expected %r' % (deviation, 0.5e-3 * SIGMA))


def check_instance_tolerance(plots):
    """An instance tolerance t multiplies the value by (1 + t)^d, d normal
    with sigma 1/3: to first order sigma(v) = sqrt(2)/4 * ln(1.03)/3."""
    out, _ = divisions_of(only_plot(plots, 'dc transfer'), 400)
    mean, deviation = mean_and_deviation(out)
    sigma = math.sqrt(2) / 4 * math.log(1.03) / 3
    n = len(out)
    if abs(mean - 0.5) > 4 * sigma / math.sqrt(n):
        raise AssertionError('mean of v(out) %r, expected 0.5' % mean)
    if abs(deviation / sigma - 1) > 4 / math.sqrt(2 * (n - 1)):
        raise AssertionError('deviation of v(out) %r, expected %r' % (deviation, sigma))


def check_instance_lot(plots):
    out, current = divisions_of(only_plot(plots, 'dc transfer'), 100)
    if any(abs(v - 0.5) > 1e-12 for v in out):
        raise AssertionError('v(out) %r: resistors of one lot should move together' % out)
    if len(set(current)) != len(current):
        raise AssertionError('the lot should be drawn again in every run')


def model_check(same):
    """Two diodes of one model driven by 1 mA each. A device-scope tolerance
    on the model's saturation current gives each diode a model copy with a
    draw of its own; a lot tolerance gives both the one draw of their lot. In
    either case v = n Vt ln(I/Is + 1) changes from run to run."""
    def check(plots):
        plot = only_plot(plots, 'dc transfer')
        a, b = column(plot, 'v(a)', 'a'), column(plot, 'v(b)', 'b')
        if len(a) != 20:
            raise AssertionError('%d points, expected 20' % len(a))
        for x, y in zip(a, b):
            if (abs(x - y) < 1e-12) != same:
                raise AssertionError('v(a) %r, v(b) %r: expected %s' % (x, y, 'equal' if same else 'different'))
        if len(set(a)) != len(a):
            raise AssertionError('the saturation current should be drawn again in every run')
    return check


def check_custom_distribution(plots):
    """v(a) = 1 V + 0.1 V d, d of density 1 on [-1, 0] and 3 on [0, 1]
    (normalised): mean 1/4, E[d^2] = 1/3."""
    a = column(only_plot(plots, 'dc transfer'), 'v(a)', 'a')
    n = len(a)
    if n != 1000 or min(a) < 0.9 - 1e-12 or max(a) > 1.1 + 1e-12:
        raise AssertionError('%d values from %r to %r, expected 1000 in [0.9, 1.1]' % (n, min(a), max(a)))
    below = sum(1 for v in a if v < 1)
    if abs(below - n / 4) > 4 * math.sqrt(n * 3 / 16):
        raise AssertionError('%d of %d below nominal, expected a quarter' % (below, n))
    mean, deviation = mean_and_deviation(a)
    sigma = 0.1 * math.sqrt(1 / 3 - 1 / 16)
    if abs(mean - 1.025) > 4 * sigma / math.sqrt(n):
        raise AssertionError('mean %r, expected 1.025' % mean)
    if abs(deviation / sigma - 1) > 4 / math.sqrt(2 * (n - 1)):
        raise AssertionError('deviation %r, expected %r' % (deviation, sigma))


def check_sensitivity(plots):
    out, _ = divisions_of(only_plot(plots, 'dc transfer'), 3)
    # Nominal first, then each resistor alone at +3 %, in the order the
    # variables are listed.
    if abs(out[0] - 0.75) > 1e-12:
        raise AssertionError('nominal v(out) %r, expected 0.75' % out[0])
    expected = sorted([3 / (1.03 + 3), 3 * 1.03 / (1 + 3 * 1.03)])
    for got, want in zip(sorted(out[1:]), expected):
        if abs(got - want) > 1e-12:
            raise AssertionError('sensitivity steps %r, expected %r' % (out[1:], expected))


def check_merit_values(text):
    """The merit function 2 v(out) - 1 at each step, as its evaluation over the
    run's result group reads it: one value per step with the step's case
    number. Nominal 0.5 (case 1); R1 at +3 % gives 2*3/4.03 - 1, R2 at +3 %
    2*3.09/4.09 - 1, cases 2 and 3 in the order the steps are listed. A
    .MERIT line without expression only warns."""
    if 'No expression specified for .MERIT control gain' not in text:
        raise AssertionError('no warning for the .MERIT line without expression')
    lines = text.splitlines()
    steps = []
    for i, line in enumerate(lines):
        fields = line.split()
        if len(fields) == 3 and fields[1].startswith('coll(') and fields[2] == "getgroupstepvals('dc1')":
            steps.append((lines[i - 1].strip(), [float(f) for f in lines[i + 1].split()]))
    if len(steps) != 3:
        raise AssertionError('%d steps tabulated, expected 3' % len(steps))
    for number, (title, (_, merit, case)) in enumerate(steps, 1):
        if 'R1' in title:
            want = 2 * 3 / 4.03 - 1
        elif 'R2' in title:
            want = 2 * 3.09 / 4.09 - 1
        else:
            want = 0.5
        if case != number or abs(merit - want) > 1e-9:
            raise AssertionError('step %r: merit %r case %r, expected %r case %d' % (title, merit, case, want,
                                                                                     number))


def check_repeatable(folder, output):
    """The same netlist with the same seed, run again, draws the same values."""
    again = os.path.join(folder, 'again.raw')
    subprocess.run([os.path.abspath(sys.argv[1]), 'monte_divider_dc.cir', again], cwd=folder, check=True,
                   capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    first = column(only_plot(read_raw(os.path.join(folder, 'out.raw')), 'dc transfer'), 'v(out)', 'out')
    second = column(only_plot(read_raw(again), 'dc transfer'), 'v(out)', 'out')
    if first != second:
        raise AssertionError('a second run with the same seed drew other values')


DIVIDED = """A divider under Monte Carlo, this process's share of the runs
V1 in 0 dc 1
R1 in out {1k*gauss(0.03)}
R2 out 0 {1k*gauss(0.03)}
.options seed=500 mpCoreNum=%d
.dc V1 1 1 1 SWEEP monte 10 runcoreid %d runnumcores 4
.end
"""


def divided_netlist(folder):
    path = os.path.join(folder, 'divided0.cir')
    with open(path, 'w') as f:
        f.write(DIVIDED % (0, 0))
    return path


def check_divided_run(folder, output):
    """Four processes with "runcoreid" 0 to 3 share ten runs: 3, 3, 2 and 2,
    each with a seed of its own, so no two draw the same values. The first
    process is the case's own run; the program is check_netlist.py's first
    argument."""
    sim = os.path.abspath(sys.argv[1])
    shares, seen = [], set()
    for core in range(4):
        data = os.path.join(folder, 'out.raw')
        if core > 0:
            netlist = os.path.join(folder, 'divided%d.cir' % core)
            with open(netlist, 'w') as f:
                f.write(DIVIDED % (core, core))
            data = os.path.join(folder, 'divided%d.raw' % core)
            subprocess.run([sim, netlist, data], cwd=folder, check=True, capture_output=True, timeout=120,
                           stdin=subprocess.DEVNULL)
        out = column(only_plot(read_raw(data), 'dc transfer'), 'v(out)', 'out')
        shares.append(len(out))
        for v in out:
            if v in seen:
                raise AssertionError('process %d draws a value another run drew: %r' % (core, v))
            seen.add(v)
    if shares != [3, 3, 2, 2]:
        raise AssertionError('runs per process %s, expected [3, 3, 2, 2]' % shares)
    # Each process logs its own runs beside its data file; only the process
    # of mpCoreNum 0 writes the index file, which lists its own log.
    first_run = 1
    for core, share in enumerate(shares):
        log = os.path.join(folder, 'out_p.qzmsw' if core == 0 else 'divided%d_p.qzmsw' % core)
        root = msw_file(log)
        [header] = children(root, 'header')
        runs = [int(s.get('case')) for s in steps_of(root)]
        if (header.get('coreid'), header.get('numcores')) != (str(core), '4') or \
                runs != list(range(first_run, first_run + share)):
            raise AssertionError('process %d logs runs %r with %r' % (core, runs, header.attrib))
        first_run += share
    if index_listing(folder) != [os.path.join(folder, 'out_p.qzmsw')]:
        raise AssertionError('index lists %r' % index_listing(folder))


def check_analysis_line(plots):
    """The runs replace the analysis's own sweep: four points, runs 1 to 4."""
    plot = only_plot(plots, 'dc transfer')
    runs = column(plot, 'count')
    out = column(plot, 'v(out)', 'out')
    if runs != [1.0, 2.0, 3.0, 4.0]:
        raise AssertionError('runs %r, expected 1 to 4' % runs)
    if len(set(out)) != 4 or any(abs(v - 0.5) > 0.03 for v in out):
        raise AssertionError('v(out) %r: four different draws near 0.5 expected' % out)


def local(tag):
    """The tag without its namespace."""
    return tag.split('}')[-1]


def children(element, tag):
    return [c for c in element if local(c.tag) == tag]


def msw_file(path):
    """The root of an "msw" file, checked to be one of version 1."""
    if not os.path.exists(path):
        raise AssertionError('%s was not written' % os.path.basename(path))
    root = ET.parse(path).getroot()
    if local(root.tag) != 'msw' or root.get('version') != '1.0':
        raise AssertionError('%s: root %s version %s' % (path, root.tag, root.get('version')))
    return root


def steps_of(root):
    [steps] = children(root, 'steps')
    return children(steps, 'step')


def decoded(text):
    """A parameter log value: the Base64 of the double's eight bytes."""
    if len(text) != 12 or not text.endswith('='):
        raise AssertionError('%r is not the Base64 of a double' % text)
    return struct.unpack('<d', base64.b64decode(text))[0]


def index_listing(folder):
    """The files that the run's index file (in the temporary data folder, kept) lists."""
    listed = []
    for path in glob.glob(os.path.join(temp_data_folder(folder), '*.qzmsw')):
        root = ET.parse(path).getroot()
        for append in children(root, 'append'):
            listed.append([f.get('path') for f in children(append, 'file')])
    if len(listed) != 1:
        raise AssertionError('expected one index file, found %d' % len(listed))
    return listed[0]


def check_page(path, *texts):
    if not os.path.exists(path):
        raise AssertionError('report %s was not written' % os.path.basename(path))
    page = open(path, encoding='utf-8').read()
    for text in ('<html>', '</html>') + texts:
        if text not in page:
            raise AssertionError('report %s lacks %r' % (os.path.basename(path), text))


def check_monte_files(folder, output):
    """Three runs: the parameter log beside the data file holds each run's
    seed and the two resistances drawn, which give the run's output; the
    index file lists the log; the report shows both resistors."""
    root = msw_file(os.path.join(folder, 'out_p.qzmsw'))
    [header] = children(root, 'header')
    if (header.get('filetype'), header.get('coreid'), header.get('numcores')) != ('mclog', '0', '1'):
        raise AssertionError('header %r' % header.attrib)
    out = column(only_plot(read_raw(os.path.join(folder, 'out.raw')), 'dc transfer'), 'v(out)', 'out')
    steps = steps_of(root)
    if [s.get('case') for s in steps] != ['1', '2', '3'] or any(not s.get('seed') for s in steps):
        raise AssertionError('steps %r' % [s.attrib for s in steps])
    for step, v in zip(steps, out):
        values = {p.get('name'): (decoded(p.get('nom')), decoded(p.get('usedvalue'))) for p in children(step, 'parameter')}
        if sorted(values) != ['R1', 'R2'] or any(nom != 1000 for nom, _ in values.values()):
            raise AssertionError('parameters %r' % values)
        r1, r2 = values['R1'][1], values['R2'][1]
        if r1 == 1000 or abs(r2 / (r1 + r2) - v) > 1e-12:
            raise AssertionError('run %s: R1 %r, R2 %r do not give v(out) %r' % (step.get('case'), r1, r2, v))
    if index_listing(folder) != [os.path.join(folder, 'out_p.qzmsw')]:
        raise AssertionError('index lists %r' % index_listing(folder))
    check_page(os.path.join(folder, 'mclog.html'), 'Monte Carlo analysis', 'R1', 'R2', '3 runs')


# A Monte Carlo run with its HTML report, whose log is asked for in the
# forms of the options and sweep parameter given.
MONTE_REPORT = """Divider of two 3 %% resistors with its Monte Carlo report
V1 in 0 dc 1
R1 in out {1k*gauss(0.03)}
R2 out 0 {1k*gauss(0.03)}
.options seed=777 writeMcLogHtml mcLogHTMLFile=mclog.html %s
.dc V1 1 1 1 SWEEP monte 3%s
.end
"""


def check_text_log_report(folder, output):
    """The log is asked for as text only; the report, made from the XML log,
    still has the title, both resistors and the three runs, and the text log
    its three runs."""
    check_page(os.path.join(folder, 'mclog.html'), 'Divider of two 3 % resistors', 'R1', 'R2', '3 runs')
    runs = [line.split(':')[0] for line in open(os.path.join(folder, 'params.log')) if line.startswith('Run ')]
    if runs != ['Run 1', 'Run 2', 'Run 3']:
        raise AssertionError('text log runs %r' % runs)


def check_report_without_log(folder, output):
    """The log is switched off: the report's data file is missing, and the
    message names it."""
    missing = "Cannot open statistical data file '%s': No such file or directory" % os.path.join(folder, 'out_p.qzmsw')
    if missing not in output:
        raise AssertionError('no message naming the missing log: %r' % output[-800:])


def check_sensitivity_files(folder, output):
    """The steps file: the nominal step, then each variable with the resistor
    it reaches, its tolerance, nominal and deviated value; the index file lists
    it; the result file (outfile) loads as a sensitivity file; the report."""
    root = msw_file(os.path.join(folder, 'out_p.qzmsw'))
    [header] = children(root, 'header')
    if header.get('filetype') != 'sensitivity' or 'SWEEP sens' not in header.get('analysis'):
        raise AssertionError('header %r' % header.attrib)
    steps = steps_of(root)
    if [(s.get('name'), s.get('case')) for s in steps[:1]] != [('nominal', '1')] or children(steps[0], 'parameter'):
        raise AssertionError('first step %r' % steps[0].attrib)
    seen = {}
    for step in steps[1:]:
        [p] = children(step, 'parameter')
        seen[p.get('name')] = (float(p.get('tol')), float(p.get('nom')), float(p.get('usedvalue')))
        if not step.get('name').startswith('PDF:'):
            raise AssertionError('variable %r' % step.get('name'))
    if seen != {'R1': (0.03, 1000.0, 1030.0), 'R2': (0.03, 3000.0, 3090.0)} or \
            sorted(s.get('case') for s in steps[1:]) != ['2', '3']:
        raise AssertionError('variables %r' % seen)
    if index_listing(folder) != [os.path.join(folder, 'out_p.qzmsw')]:
        raise AssertionError('index lists %r' % index_listing(folder))
    if len(steps_of(msw_file(os.path.join(folder, 'sens_result.qzmsw')))) != 3:
        raise AssertionError('the result file lacks the steps')
    check_page(os.path.join(folder, 'sens.html'), 'Sensitivity analysis', 'PDF:gauss', 'R2')


SENSITIVITY_FIRST = """The divider's sensitivity run
V1 in 0 dc 1
R1 in out {1k*gauss(0.03)}
R2 out 0 {3k*gauss(0.03)}
.dc V1 1 1 1 SWEEP sens
.end
"""

WORST_CASE = SENSITIVITY_FIRST.replace("sensitivity run", "worst case").replace("SWEEP sens", "SWEEP wc infile=wc_in.qzmsw")


def worst_case_netlist(folder):
    """Runs the sensitivity analysis, makes its sensitivity data file with
    the merit function v(out) from the run's outputs, and gives the worst-case
    netlist that reads it."""
    with open(os.path.join(folder, 'sens.cir'), 'w') as f:
        f.write(SENSITIVITY_FIRST)
    subprocess.run([os.path.abspath(sys.argv[1]), 'sens.cir', 'sens.raw'], cwd=folder, check=True,
                   capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    steps = steps_of(msw_file(os.path.join(folder, 'sens_p.qzmsw')))
    out = column(only_plot(read_raw(os.path.join(folder, 'sens.raw')), 'dc transfer'), 'v(out)', 'out')
    with open(os.path.join(folder, 'wc_in.qzmsw'), 'w') as f:
        f.write('<?xml version="1.0"?>\n<msw version="1.0"><steps>%s</steps><meritfunction name="dc" value="v(out)">%s'
                '</meritfunction></msw>\n' % (
                    ''.join('<step name="%s" case="%s"/>' % (s.get('name'), s.get('case')) for s in steps),
                    ''.join('<sensval value="%r" case="%s"/>' % (v, s.get('case')) for s, v in zip(steps, out))))
    path = os.path.join(folder, 'wc.cir')
    with open(path, 'w') as f:
        f.write(WORST_CASE)
    return path


def check_worst_case(plots):
    """v(out) = 3k/(R1 + 3k) rises with R2 and falls with R1: the maximum has
    R1 at -3 % and R2 at +3 %, the minimum the other way round."""
    out = column(only_plot(plots, 'dc transfer'), 'v(out)', 'out')
    expected = [3.09 / (0.97 + 3.09), 2.91 / (1.03 + 2.91)]
    if len(out) != 2 or any(abs(a - b) > 1e-12 for a, b in zip(out, expected)):
        raise AssertionError('worst cases %r, expected %r' % (out, expected))


def check_worst_case_log(folder, output):
    steps = steps_of(msw_file(os.path.join(folder, 'out_p.qzmsw')))
    got = [(s.get('case'), s.get('description')) for s in steps]
    if got != [('1', 'Maximise: [v(out)]'), ('2', 'Minimise: [v(out)]')]:
        raise AssertionError('worst-case steps %r' % got)


def check_merit_worst_case(folder, output):
    """The sensitivity run writes its merit file with v(out) per case; the
    worst-case run in the same process takes its directions from it and
    reaches the same corners as from a file given by hand."""
    temp = temp_data_folder(folder)
    merit = glob.glob(os.path.join(temp, '*-merit.qzmsw'))
    if len(merit) != 1 or not glob.glob(os.path.join(temp, '*-wcmerit.qzmsw')):
        raise AssertionError('merit files %r' % os.listdir(temp))
    values = sorted(float(v.get('value')) for v in ET.parse(merit[0]).getroot().iter() if v.tag.endswith('sensval'))
    expected = sorted([0.75, 3 / 4.03, 3.09 / 4.09])
    if len(values) != 3 or any(abs(a - b) > 1e-12 for a, b in zip(values, expected)):
        raise AssertionError('merit values %r, expected %r' % (values, expected))
    runs = [read_raw(f) for f in sorted(glob.glob(os.path.join(temp, '*.raw')))]
    worst = [column(only_plot(plots, 'dc transfer'), 'v(out)', 'out') for plots in runs]
    worst = [out for out in worst if len(out) == 2]
    if len(worst) != 1:
        raise AssertionError('no worst-case run of two steps among %r' % os.listdir(folder))
    corners = [3.09 / (0.97 + 3.09), 2.91 / (1.03 + 2.91)]
    if any(abs(a - b) > 1e-12 for a, b in zip(worst[0], corners)):
        raise AssertionError('worst cases %r, expected %r' % (worst[0], corners))


def check_analysis_line_log(folder, output):
    """The analysis's own runs keep their parameter log as a sweep job's do."""
    runs = [s.get('case') for s in steps_of(msw_file(os.path.join(folder, 'out_p.qzmsw')))]
    if runs != ['1', '2', '3', '4']:
        raise AssertionError('logged runs %r' % runs)


# Runs that cannot be done fail with their message; one netlist line each
# (the resistor R1 and the analysis line) around a 1 V source and R2 of 1 k.
MESSAGE_CASES = {
    'nothing_to_do': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP monte 10 runstart 3 runcount 0',
                      'Multi-step analysis aborted: nothing to do'),
    'wc_infile_missing': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc infile=nothere.qzmsw',
                          "Worst case analysis failed: Input sensitivity file 'nothere.qzmsw' not found"),
    'wc_no_sensitivity': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc sensid=neverrun',
                          'Worst case analysis failed: No sensitivity information available. There must either be '
                          'a preceeding sensitivity analysis or an explicit sensitivity file specified'),
    'wc_unreadable': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc infile=refused.cir',
                      "Cannot open sensitivity file 'refused.cir'"),
    'wc_version': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc infile=wc_version_two.qzmsw',
                   "Sensitivity file 'wc_version_two.qzmsw': file version not recognised, file"),
    'wc_other_circuit': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc infile=wc_other_circuit.qzmsw',
                         "Sensitivity file 'wc_other_circuit.qzmsw': file contents do not match circuit. Cannot run "
                         "worst case analysis"),
    'wc_not_loaded': ('{1k*gauss(0.03)}', '.dc V1 1 1 1 SWEEP wc infile=wc_other_circuit.qzmsw',
                      'Worst case analysis failed: could not load sensitivity file'),
    'wc_no_data': ('1k', '.dc V1 1 1 1 SWEEP wc infile=wc_nominal_only.qzmsw',
                   'Worst case analysis failed: no sensitivity data found'),
    # A truncated Gaussian of 0 sigmas has no draw: the evaluation fails
    # instead of looping for ever.
    'zero_sigmas': ('{1k*gausslim(0.03,0)}', '.dc V1 1 1 1 SWEEP monte 3',
                    "Instance 'R1', parameter 'resistance': Cannot evaluate expression"),
    'no_base_value': ('1k\nC1 out 0 tol=0.1', '.dc V1 1 1 1 SWEEP monte 2',
                      "Device 'C1': Tolerance parameters cannot be applied because the base value (capacitance) "
                      "has not been specified"),
}


def message_netlist(r1, analysis):
    def write(folder):
        path = os.path.join(folder, 'refused.cir')
        with open(path, 'w') as f:
            f.write('A statistical run that cannot be done\nV1 in 0 dc 1\nR1 in out %s\nR2 out 0 1k\n%s\n.end\n'
                    % (r1, analysis))
        return path
    return write


CASES = {
    'statistics_monte_analysis_line_dc': Case('monte_analysis_line_dc.cir', check=check_analysis_line,
                                              folder_check=check_analysis_line_log),
    'statistics_monte_divider_dc': Case('monte_divider_dc.cir', check=check_monte_divider,
                                                folder_check=check_repeatable),
    'statistics_monte_lot_dc': Case('monte_lot_dc.cir', check=check_monte_lot),
    'statistics_instance_tolerance_dc': Case('instance_tolerance_dc.cir', check=check_instance_tolerance),
    'statistics_instance_lot_dc': Case('instance_lot_dc.cir', check=check_instance_lot),
    'statistics_model_split_dc': Case('model_split_dc.cir', check=model_check(False)),
    'statistics_model_lot_dc': Case('model_lot_dc.cir', check=model_check(True)),
    'statistics_custom_distribution_dc': Case('custom_distribution_dc.cir', check=check_custom_distribution),
    'statistics_sensitivity_dc': Case('sensitivity_dc.cir', check=check_sensitivity),
    'statistics_merit_sensitivity_dc': Case('merit_sensitivity_dc.cir', list_check=check_merit_values),
    'statistics_monte_divided_dc': Case(divided_netlist, folder_check=check_divided_run, environment=keep_temp_data),
    'statistics_monte_files_dc': Case('monte_files_dc.cir', folder_check=check_monte_files,
                                      environment=keep_temp_data),
    'statistics_sensitivity_files_dc': Case('sensitivity_files_dc.cir', check=check_sensitivity,
                                            folder_check=check_sensitivity_files, environment=keep_temp_data),
    'statistics_monte_text_log_report_dc': Case(netlist_text('report', MONTE_REPORT % ('mclogFormat=ASCII '
                                                                                       'mcLogFile=params.log', '')),
                                                folder_check=check_text_log_report),
    'statistics_monte_report_without_log_dc': Case(netlist_text('report', MONTE_REPORT % ('', ' nomclog')),
                                                   exit_code=1, folder_check=check_report_without_log),
    'statistics_worst_case_dc': Case(worst_case_netlist, check=check_worst_case, folder_check=check_worst_case_log),
    'statistics_merit_worst_case_dc': Case('merit_worst_case_dc.cir', data_file=None,
                                           folder_check=check_merit_worst_case, environment=keep_temp_data),
}
WC_FILES = ['wc_nominal_only.qzmsw', 'wc_other_circuit.qzmsw', 'wc_version_two.qzmsw']
CASES.update({'statistics_refused_' + name: Case(message_netlist(r1, analysis), exit_code=1, message=message, data_file=None,
                                                 files=WC_FILES)
              for name, (r1, analysis, message) in MESSAGE_CASES.items()})
