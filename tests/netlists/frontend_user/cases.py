"""End-to-end cases of what a console or front-end user meets at the edges
of a run: the full path of a netlist that cannot be opened, an optimisation
that is to pause while it writes a data file, a script sweep whose script
text holds blanks, and the currents of the devices marked ACI, which an AC
analysis keeps only when asked to."""
import math
import os

from netlist_checks import Case, check_close, column, netlist_text, only_plot


def check_full_path(folder, output):
    expected = "Cannot open netlist file '%s'" % os.path.join(os.path.realpath(folder), 'missing.cir')
    if expected not in output:
        raise AssertionError('expected %r in the output:\n%s' % (expected, output))


def script_sweep(quoted):
    """A transient stepped twice by a script whose text, quoted, holds blanks:
    it writes the node values to a file of the run's folder."""
    return netlist_text('script_sweep', 'Script sweep\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n'
                        '.tran 1u 10u SWEEP script %s scriptcount 2\n.end\n' % quoted)


def check_script_ran(folder, _output):
    path = os.path.join(folder, 'step.rhs')
    if not os.path.exists(path):
        raise AssertionError('the script "SaveRhs /nodeset step.rhs" did not run whole: no step.rhs')
    with open(path) as f:
        if not f.read().startswith('.nodeset\n'):
            raise AssertionError('step.rhs holds no .nodeset lines')


RLC = 'RLC\nV1 in 0 DC 0 AC 1\nR1 in out 1k\nL1 out 0 1m\nC1 out 0 1n\n%s.ac dec 5 1k 100k\n.end\n'


def check_aci_dropped(plots):
    names = only_plot(plots, 'ac analysis')['variables']
    for name in ('c1#p', 'c1#n', 'l1#p', 'l1#n'):
        if name in names:
            raise AssertionError('%s kept without "allaci": %s' % (name, names))
    for name in ('r1#p', 'l1#br', 'out'):
        if name not in names:
            raise AssertionError('%s missing: %s' % (name, names))


def check_aci_kept(plots):
    plot = only_plot(plots, 'ac analysis')
    for f, out, il, ic in zip(column(plot, 'frequency'), column(plot, 'out'), column(plot, 'l1#p'),
                              column(plot, 'c1#p')):
        jw = complex(0.0, 2.0 * math.pi * f.real)
        check_close('|L1#P - v(out)/(jwL)| at %g Hz' % f.real, abs(il - out / (jw * 1e-3)), 0.0, 0.0,
                    1e-9 * abs(il))
        check_close('|C1#P - jwC v(out)| at %g Hz' % f.real, abs(ic - jw * 1e-9 * out), 0.0, 0.0, 1e-9 * abs(ic))


CASES = {
    # Named relative to the run's folder, the netlist is reported by its full path.
    'frontend_user_missing_netlist_full_path': Case(lambda folder: 'missing.cir', exit_code=1, list_file=False,
                                                    folder_check=check_full_path),
    'frontend_user_optimiser_pause_with_data_file': Case(
        'optimiser_divider.cir', exit_code=1, list_file=None, switches=('/pauseAt', '1m'),
        message='User datafile may only be specified if a single analysis is defined'),
    'frontend_user_script_sweep_double_quotes': Case(script_sweep('"SaveRhs /nodeset step.rhs"'),
                                                     folder_check=check_script_ran),
    'frontend_user_script_sweep_single_quotes': Case(script_sweep("'SaveRhs /nodeset step.rhs'"),
                                                     folder_check=check_script_ran),
    'frontend_user_script_sweep_braces': Case(script_sweep('{SaveRhs /nodeset step.rhs}'),
                                              folder_check=check_script_ran),
    'frontend_user_aci_currents_dropped_in_ac': Case(netlist_text('rlc', RLC % ''), check=check_aci_dropped),
    'frontend_user_aci_currents_kept_allaci': Case(netlist_text('rlc', RLC % '.options allaci\n'),
                                                   check=check_aci_kept),
    'frontend_user_aci_currents_kept_keepallaci': Case(netlist_text('rlc', RLC % ''), check=check_aci_kept,
                                                       switches=('/options', 'KeepAllAci')),
    'frontend_user_aci_currents_kept_keep_switch': Case(netlist_text('rlc', RLC % '.keep /allaci\n'),
                                                        check=check_aci_kept),
}
