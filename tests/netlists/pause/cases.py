"""End-to-end case of a run paused at a set time: the program ends with the
run unfinished, and the data file holds every point up to the pause, the
currents the devices write themselves included."""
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
    # The resistor's currents at every point, the last ones before the pause too.
    for t, a, b, p, n in zip(times, column(plot, 'in'), out, column(plot, 'r1#p'), column(plot, 'r1#n')):
        check_close('R1#p at %g s' % t, p, (a - b) / 1e3, 1e-9, 1e-15)
        check_close('R1#n at %g s' % t, n, -p, 0.0, 0.0)


CASES = {
    # A run from the command line that pauses counts as failed.
    'pause_at_time': Case('rc_step_tran.cir', exit_code=1, switches=('/pauseAt', '2m'), check=check_paused),
}
