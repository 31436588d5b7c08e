"""End-to-end cases of optimiser runs and of the step ranges and requests of
statistical runs. The optimiser fits a divider of 1 V over rtop and 1 kOhm to
v(out) = 0.25 V, which rtop = 3 kOhm gives, and says in its list file and on
the console what it found. Requests that cannot be run as asked (optimiser
parameters the circuit does not have, limits the wrong way round, run counts
and shares outside the runs, broken tables and files) fail with a message
that names the cause."""
import importlib.util
import math
import os
import re
import subprocess
import sys

from netlist_checks import Case, column, netlist_text, only_plot, read_raw


def _statistics_helpers():
    """The statistics topic's cases module, for its helpers."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'statistics', 'cases.py')
    spec = importlib.util.spec_from_file_location('statistics_topic_helpers', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_helpers = _statistics_helpers()
divisions_of, mean_and_deviation = _helpers.divisions_of, _helpers.mean_and_deviation

DIVIDER = """V1 in 0 1
R1 in out {rtop}
R2 out 0 1k
.param rtop=1k
"""
GOAL = '.optspec measure="v(out)" min=0.249 max=0.251 type=goal\n'

# The README's example.
README_FIT = ('Divider fitted to 0.25 V\n.optimiser optparams=[rtop] optinitvals=[1k] optminvals=[100] '
              'optmaxvals=[100k]\n' + GOAL + DIVIDER + '.op\n.end\n')


def report_values(text):
    """The fields of the optimiser's report: how it ended, its trial count,
    the best fit and the parameter values; None when there is no report."""
    found = re.search(r'Optimiser Results.*?\n(Converged|Stopped)[^\n]*?(\d+) trials\n'
                      r'Best result: trial (\d+), fit=(\S+)\s+Parameter values:\n((?:\w+=\S+\n)+)', text, re.S)
    if not found:
        return None
    values = dict(line.split('=') for line in found.group(5).split())
    return found.group(1), int(found.group(2)), int(found.group(3)), float(found.group(4)), values


def check_fit_report(text):
    """Each trial has its line; the list file ends its optimisation with the
    report: converged, as many trials as lines, rtop at 3k within the goal."""
    trials = re.findall(r'^Optimiser trial (\d+): rtop=(\S+), fit=(\S+)$', text, re.M)
    report = report_values(text)
    if report is None:
        raise AssertionError('the list file has no optimiser report')
    ending, count, best, fit, values = report
    if ending != 'Converged' or count != len(trials) or [int(t[0]) for t in trials] != list(range(1, count + 1)):
        raise AssertionError('report says %s after %d trials; %d trial lines' % (ending, count, len(trials)))
    if abs(float(values['rtop']) / 3000 - 1) > 2e-3 or float(trials[best - 1][2]) != fit:
        raise AssertionError('best trial %d: rtop=%s fit=%r' % (best, values['rtop'], fit))
    # The report comes after the last trial's own listing.
    if text.rfind('Optimiser Results') < text.rfind('Optimiser trial %d:' % count):
        raise AssertionError('the report comes before the last trial')


def check_fit_console(folder, output):
    report = report_values(output)
    if report is None or abs(float(report[4]['rtop']) / 3000 - 1) > 2e-3:
        raise AssertionError('the console output lacks the result: %r' % output[-600:])


# Two resistors of a chain, fitted by both forms with their lists in brackets
# or parentheses: v(a) = 0.6 V and v(b) = 0.2 V over 1 kOhm need ra = rb = 2k.
CHAIN = """V1 in 0 1
R1 in a {ra}
R2 a b {rb}
R3 b 0 1k
.param ra=1.5k rb=2.5k
.optspec measure="v(a)" min=0.599 max=0.601 type=goal
.optspec measure="v(b)" min=0.1995 max=0.2005 type=goal
"""


def check_chain_report(text):
    report = report_values(text)
    if report is None:
        raise AssertionError('no optimiser report')
    values = report[4]
    for name in ('ra', 'rb'):
        if abs(float(values[name]) / 2000 - 1) > 1e-2:
            raise AssertionError('%s=%s, expected 2000' % (name, values[name]))


def check_sweep_chain_report(text):
    found = re.search(r'Optimiser Results.*?Parameter values:\s+ra=(\S+)\s+rb=(\S+)', text, re.S)
    if not found or any(abs(float(v) / 2000 - 1) > 1e-2 for v in found.groups()):
        raise AssertionError('sweep report %r, expected ra = rb = 2000' % (found and found.groups(),))


def check_runs(first, count):
    """A Monte Carlo run's share: `count` runs numbered from `first`, as its
    parameter log numbers them."""
    def check(folder, output):
        root = _helpers.msw_file(os.path.join(folder, 'out_p.qzmsw'))
        runs = [int(step.get('case')) for step in _helpers.steps_of(root)]
        if runs != [first + k for k in range(count)]:
            raise AssertionError('runs %r, expected %d from %d' % (runs, count, first))
    return check


def check_hspice_distribution(plots):
    """rv = agauss(1k, 100, 3): 1 kOhm with 100 Ohm at three sigmas. As a
    function each use draws: R1 and R2 vary apart, so v(out) = R2/(R1 + R2)
    spreads with sigma sqrt(2)/4 * 0.1/3 about 0.5."""
    out, _ = divisions_of(only_plot(plots, 'dc transfer'), 400)
    mean, deviation = mean_and_deviation(out)
    sigma = math.sqrt(2) / 4 * 0.1 / 3
    n = len(out)
    if abs(mean - 0.5) > 4 * sigma / math.sqrt(n):
        raise AssertionError('mean of v(out) %r, expected 0.5' % mean)
    if abs(deviation / sigma - 1) > 4 / math.sqrt(2 * (n - 1)):
        raise AssertionError('deviation of v(out) %r, expected %r: R1 and R2 must draw apart' % (deviation, sigma))


HSPICE_DISTRIBUTION = """A parameter whose value is a distribution: each resistor draws its own value
.options mcHspice seed=77
.param rv=agauss(1k, 100, 3)
V1 in 0 dc 1
R1 in out {rv}
R2 out 0 {rv}
.dc V1 1 1 1 SWEEP monte 400
.end
"""

# Distribution functions whose arguments are expressions, each on a divider
# of its own over 1 kOhm, with the plain numbers they stand for: a run with
# the same seed draws the same values from either, within each function's
# range (uniform: the variation itself; Gaussian: five sigmas).
NESTED_DISTRIBUTIONS = [
    # (arguments as written, as plain numbers, largest deviation in ohms)
    ('agauss(1k, max(50, 100), 3)', 'agauss(1k, 100, 3)', 5 * 100 / 3),
    ('agauss(1k,(100),3)', 'agauss(1k,100,3)', 5 * 100 / 3),
    ('aunif(1k, sqrt(-1))', 'aunif(1k, 1)', 1),  # the engine's sqrt takes the magnitude
    ('gauss(1k, min(0.1, 0.2), 3)', 'gauss(1k, 0.1, 3)', 5 * 1000 * 0.1 / 3),
    ('unif(1k, (0.1 * 2))', 'unif(1k, 0.2)', 200),
]


def distribution_netlist(column_index):
    lines = ['Distribution functions with expressions as arguments', '.options mcHspice seed=41']
    for k, forms in enumerate(NESTED_DISTRIBUTIONS):
        lines += ['.param r%d=%s' % (k, forms[column_index]), 'R%d in n%d {r%d}' % (k, k, k), 'RG%d n%d 0 1k' % (k, k)]
    return '\n'.join(lines + ['V1 in 0 dc 1', '.dc V1 1 1 1 SWEEP monte 12', '.end', ''])


def resistances(plot, k):
    """R of divider k from v = 1k / (R + 1k)."""
    return [1e3 * (1 / v - 1) for v in column(plot, 'v(n%d)' % k, 'n%d' % k)]


def check_nested_distributions(folder, output):
    with open(os.path.join(folder, 'plain.cir'), 'w') as f:
        f.write(distribution_netlist(1))
    subprocess.run([os.path.abspath(sys.argv[1]), 'plain.cir', 'plain.raw'], cwd=folder, check=True,
                   capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    nested = only_plot(read_raw(os.path.join(folder, 'out.raw')), 'dc transfer')
    plain = only_plot(read_raw(os.path.join(folder, 'plain.raw')), 'dc transfer')
    for k, (written, numbers, largest) in enumerate(NESTED_DISTRIBUTIONS):
        drawn, expected = resistances(nested, k), resistances(plain, k)
        if len(drawn) != 12 or any(abs(a - b) > 1e-6 for a, b in zip(drawn, expected)):
            raise AssertionError('%s draws %r, %s %r' % (written, drawn, numbers, expected))
        if len(set(drawn)) < 12 or any(abs(r - 1e3) > largest for r in drawn):
            raise AssertionError('%s draws %r, expected distinct values within %g of 1k' % (written, drawn, largest))


MONTE = """A divider under Monte Carlo
V1 in 0 dc 1
R1 in out {1k*gauss(0.03)}
R2 out 0 1k
.dc V1 1 1 1 SWEEP %s
.end
"""

# Requests that cannot be run as asked: the lines of the netlist (beside the
# divider) and the message they must give.
REFUSED = {
    'monte_zero': (MONTE % 'monte 0', 'SWEEP monte 0: the number of runs must be at least 1'),
    'monte_negative': (MONTE % 'monte -3', 'SWEEP monte -3: the number of runs must be at least 1'),
    'core_beyond': (MONTE % 'monte 10 runcoreid=5 runnumcores=2',
                    'SWEEP runcoreid 5 must lie between 0 and runnumcores - 1 (1)'),
    'core_negative': (MONTE % 'monte 10 runcoreid=-1 runnumcores=2',
                      'SWEEP runcoreid -1 must lie between 0 and runnumcores - 1 (1)'),
    'core_largest': (MONTE % 'monte 10 runcoreid=2147483647 runnumcores=2',
                     'SWEEP runcoreid 2147483647 must lie between 0 and runnumcores - 1 (1)'),
    'start_beyond': (MONTE % 'monte 10 runstart=50 runcount=3',
                     'SWEEP runstart must lie between 1 and the number of steps (10)'),
    'start_zero': (MONTE % 'monte 10 runstart=0 runcount=3',
                   'SWEEP runstart must lie between 1 and the number of steps (10)'),
    'start_lowest': (MONTE % 'monte 10 runstart=-2147483648 runcount=3',
                     'SWEEP runstart must lie between 1 and the number of steps (10)'),
    'count_past_end': (MONTE % 'monte 10 runstart=9 runcount=3',
                       'SWEEP runcount 3 from runstart 9 runs past the last of the 10 steps'),
    'count_largest': (MONTE % 'monte 10 runstart=2 runcount=2147483647',
                      'SWEEP runcount 2147483647 from runstart 2 runs past the last of the 10 steps'),
    'optimiser_unknown_name': ('Fit\n.optimiser optparams=[rtp] optinitvals=[1k]\n' + GOAL + DIVIDER + '.op\n.end\n',
                               "Optimiser parameter 'rtp' (optparams) is not a parameter of the circuit"),
    'optimiser_sweep_unknown_name': ('Fit\n' + GOAL + DIVIDER + '.dc V1 1 1 1 SWEEP opt optparams=[rtp]\n.end\n',
                                     "Optimisation analysis failed: 'rtp' (optparams) is not a parameter of the "
                                     "circuit"),
    'optimiser_limits_reversed': ('Fit\n.optimiser optparams=[rtop] optinitvals=[1k] optminvals=[100k] '
                                  'optmaxvals=[100]\n' + GOAL + DIVIDER + '.op\n.end\n',
                                  "Optimiser parameter 'rtop': lower limit 100000 lies above upper limit 100"),
    'optimiser_sweep_limits_reversed': ('Fit\n' + GOAL + DIVIDER + '.dc V1 1 1 1 SWEEP opt optparams=[rtop] '
                                        'optminvals=[100k] optmaxvals=[100]\n.end\n',
                                        "Optimiser parameter 'rtop': lower limit 100000 lies above upper limit 100"),
    'optimiser_start_infinite': ('Fit\n.optimiser optparams=[rtop] optinitvals=[1e400]\n' + GOAL + DIVIDER +
                                 '.op\n.end\n', "Optimiser parameter 'rtop': start value is not a finite number"),
    'optimiser_sweep_no_parameters': ('Fit\n' + GOAL + DIVIDER + '.dc V1 1 1 1 SWEEP opt optminvals=100\n.end\n',
                                      'Optimisation analysis failed: no parameters to optimise (optparams)'),
    'optimiser_goal_unmeasured': ('Fit\n.optimiser optparams=[rtop] optinitvals=[1k]\n'
                                  '.optspec measure="v(nosuch)" max=1\n' + DIVIDER + '.op\n.end\n',
                                  "Optimiser error: Goal 'v(nosuch)' gives no value"),
    'optimiser_goal_nan': ('Fit\n.optimiser optparams=[rtop] optinitvals=[1k]\n'
                           '.optspec measure="v(out)*0/0" max=1\n' + DIVIDER + '.op\n.end\n',
                           "Optimiser error: Goal 'v(out)*0/0' gives no value: it measures not a number"),
    'optimiser_sweep_goal_unmeasured': ('Fit\n.optspec measure="v(nosuch)" max=1\n' + DIVIDER +
                                        '.dc V1 1 1 1 SWEEP opt optparams=[rtop]\n.end\n',
                                        "Optimisation analysis failed: Goal 'v(nosuch)' gives no value"),
    'distribution_infinite': ('Custom table\nV1 in 0 dc 1\nR1 in out {1k*distribution2(0.1,-1,1,0,1,1e400,1)}\n'
                              'R2 out 0 1k\n.dc V1 1 1 1 SWEEP monte 3\n.end\n',
                              'Error in custom distribution table: deviation and probability values must be finite'),
    'distribution_deviation_infinite': (HSPICE_DISTRIBUTION.replace('agauss(1k, 100, 3)', 'agauss(1k, 1e400, 3)'),
                                        "Parameter 'rv': An argument of the Hspice distribution function "
                                        "(AGAUSS,GAUSS,UNIF,AUNIF) is not a finite number"),
    'distribution_relative_infinite': (HSPICE_DISTRIBUTION.replace('agauss(1k, 100, 3)', 'gauss(1k, 1e400, 3)'),
                                       "Parameter 'rv': An argument of the Hspice distribution function "
                                       "(AGAUSS,GAUSS,UNIF,AUNIF) is not a finite number"),
    'distribution_nested_multiplier': (HSPICE_DISTRIBUTION.replace('agauss(1k, 100, 3)',
                                                                   'agauss(1k, max(50, 100), 3, 2)'),
                                       "Parameter 'rv': Multiplier argument not supported in Hspice distribution "
                                       "function (AGAUSS,GAUSS,UNIF,AUNIF)"),
    'distribution_nested_count': (HSPICE_DISTRIBUTION.replace('agauss(1k, 100, 3)', 'aunif(1k, (100), 1, 4)'),
                                  "Parameter 'rv': Wrong number of arguments in Hspice distribution function "
                                  "(AUNIF,UNIF). Expected 2 or 3"),
    'distribution_nested_unclosed': (HSPICE_DISTRIBUTION.replace('agauss(1k, 100, 3)', 'agauss(1k, max(50,, 3)'),
                                     "Error in user defined function rv"),
    'repeat_beside_sweep': ('Repeat\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 1 0.5 repeat=4\n.end\n',
                            'repeat=4 cannot stand beside a swept value on the analysis line: repeat the analysis '
                            'with SWEEP repeat=4'),
    'wc_not_well_formed': ('Worst case\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\nR2 out 0 1k\n'
                           '.dc V1 1 1 1 SWEEP wc infile=broken.qzmsw\n.end\n',
                           "Cannot open sensitivity file 'broken.qzmsw': it is not well-formed XML"),
}


def refused_netlist(text):
    def write(folder):
        with open(os.path.join(folder, 'broken.qzmsw'), 'w') as f:
            f.write("<?xml version='1.0'?>\n<msw version='1.0'><steps>\n")
        return netlist_text('refused', text)(folder)
    return write


CASES = {
    'statistics_runs_optimiser_report': Case(netlist_text('fit', README_FIT), data_file=None,
                                             list_check=check_fit_report, folder_check=check_fit_console),
    'statistics_runs_optimiser_lists': Case(netlist_text('chain', 'Chain\n.optimiser optparams=(ra, rb) '
                                                         'optinitvals=(1.5k, 2.5k) optminvals=(100,100) '
                                                         'optmaxvals=(100k,100k)\n' + CHAIN + '.op\n.end\n'),
                                            data_file=None, list_check=check_chain_report),
    'statistics_runs_optimiser_sweep_lists': Case(netlist_text('chain', 'Chain\n' + CHAIN +
                                                               '.dc V1 1 1 1 SWEEP opt optparams=[ra,rb] '
                                                               'optminvals=[100,100] optmaxvals=[100k,100k]\n.end\n'),
                                                  list_check=check_sweep_chain_report),
    'statistics_runs_share_at_end': Case(netlist_text('share', MONTE % 'monte 10 runstart=8 runcount=3'),
                                         folder_check=check_runs(8, 3)),
    'statistics_runs_hspice_distribution': Case(netlist_text('hspice', HSPICE_DISTRIBUTION),
                                                check=check_hspice_distribution),
    'statistics_runs_nested_distribution_arguments': Case(netlist_text('nested', distribution_netlist(0)),
                                                          folder_check=check_nested_distributions),
}
CASES.update({'statistics_runs_refused_' + name: Case(refused_netlist(text), exit_code=1, message=message,
                                                      data_file=None)
              for name, (text, message) in REFUSED.items()})
