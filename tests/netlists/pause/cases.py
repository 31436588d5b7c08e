"""End-to-end case of a run paused at a set time: the program ends with the
run unfinished, and the data file holds every point up to the pause."""
import math

from netlist_checks import Case, check_close, column, only_plot


def check_paused(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    if len(times) < 20 or times[0] != 0.0 or not 2e-3 <= times[-1] < 2.1e-3:
        raise AssertionError('%d points from %r to %r, expected at least 20 from 0 to the pause at 2 ms'
                             % (len(times), times[0], times[-1]))
    for t, v in zip(times, out):
        # The RC step response within the 1 ns rise and the truncation tolerances.
        check_close('v(out) at %g s' % t, v, 1.0 - math.exp(-t / 1e-3), 0.0, 1e-3)


CASES = {
    # A run from the command line that pauses counts as failed.
    'pause_at_time': Case('rc_step_tran.cir', exit_code=1, switches=('/pauseAt', '2m'), check=check_paused),
}
