"""End-to-end cases of the optimiser. A divider of 1 V over rtop and 1 kOhm
gives v(out) = 1k/(rtop + 1k), so the goal v(out) = 0.25 V is met at
rtop = 3 kOhm. The netlist form (".optimiser" with ".optspec") rebuilds and
runs the circuit once per trial; its last trial lies at the optimum. The
sweep form ("SWEEP opt") runs one step per trial and reports the best one."""
import re

from netlist_checks import Case, column

RTOP = 3000.0


def check_last_trial(plots):
    out = column(plots[-1], 'v(out)', 'out')[-1]
    if abs(out - 0.25) > 0.001:
        raise AssertionError('v(out) %r at the last trial, expected 0.25 within the goal' % out)


def check_sweep_steps(plots):
    """One point per trial: the first with the netlist's 1k, the last at the optimum."""
    out = column(plots[-1], 'v(out)', 'out')
    if len(out) < 5:
        raise AssertionError('%d steps: a search takes more' % len(out))
    if abs(out[0] - 0.5) > 1e-12:
        raise AssertionError('step 1 has v(out) %r, expected 0.5 with the netlist value 1k' % out[0])
    if abs(out[-1] - 0.25) > 0.001:
        raise AssertionError('last step has v(out) %r, expected 0.25' % out[-1])


def check_report(text):
    found = re.search(r'Optimiser Results.*?Best result: step (\d+), fit=(\S+)\s+Parameter values:\s+rtop=(\S+)',
                      text, re.S)
    if not found:
        raise AssertionError('no optimiser report in the list file')
    if abs(float(found.group(3)) / RTOP - 1) > 1e-3:
        raise AssertionError('rtop=%s, expected 3000' % found.group(3))
    if float(found.group(2)) > 1e-4:
        raise AssertionError('best fit %s, expected near 0' % found.group(2))


CASES = {
    'optimiser_divider_op': Case('divider_op.cir', check=check_last_trial),
    'optimiser_divider_sweep_dc': Case('divider_sweep_dc.cir', check=check_sweep_steps, list_check=check_report),
}
