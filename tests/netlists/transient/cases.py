"""End-to-end cases of the transient integration: a lightly damped series
RLC driven by a pulse, whose capacitor voltage peaks at the closed-form
overshoot under the trapezoidal rule and under Gear integration at every
highest order from 2 to 6, at the default tolerance and at a loose one (the
Gear formulas above order 2 are not A-stable and must not grow on the
ringing); and an RC started from a node initial condition with "uic" in
double, 80-bit and binary128 precision, whose first point is the backward
Euler step from that condition in each."""
import math

from netlist_checks import Case, check_close, column, only_plot, written

# The series RLC: R1 10 ohm, L1 10 uH, C1 1 nF, R2 10 kohm across C1.
R1, L1, C1, R2 = 10.0, 10e-6, 1e-9, 10e3


def ring_peak():
    """The step response's first maximum, K (1 + exp(-sigma pi / wd)), of
    R2 / (R1 + R2 + s (L + R1 R2 C) + s^2 L R2 C). The 1 ns edges and what
    is left of the ringing of the pulse before (exp(-5.5)) lie far below the
    tolerances."""
    gain = R2 / (R1 + R2)
    sigma = (R1 / L1 + 1.0 / (R2 * C1)) / 2
    wd = math.sqrt((1 + R1 / R2) / (L1 * C1) - sigma * sigma)
    return gain * (1 + math.exp(-sigma * math.pi / wd))


def ring_netlist(method, max_order, reltol):
    return written('rlc_ring.cir', 'series RLC ringing\n'
                   'V1 in 0 PULSE(0 1 1u 1n 1n 10u 20u)\n'
                   'R1 in a %g\nL1 a out %g\nC1 out 0 %g\nR2 out 0 %g\n'
                   '.tran 0.1u 40u 0 1u\n'
                   '.options method=%s maxOrd=%d reltol=%g\n'
                   '.end\n' % (R1, L1, C1, R2, method, max_order, reltol))


def ring_check(tolerance):
    # The trapezoidal rows hold 1.5 % and the Gear rows 3.5 %, so that every
    # Gear peak lies within 5 % of the trapezoidal one.
    def check(plots):
        plot = only_plot(plots, 'transient')
        times = column(plot, 'time')
        out = column(plot, 'v(out)', 'out')
        if len(times) < 100 or abs(times[-1] - 40e-6) > 1e-12:
            raise AssertionError('%d points up to %r, expected at least 100 up to 40 us' % (len(times), times[-1]))
        check_close('peak of v(out)', max(abs(v) for v in out), ring_peak(), tolerance)
    return check


def ring_cases():
    cases = {}
    for reltol, label in ((1e-3, ''), (1e-2, '_loose')):
        cases['rlc_ring_trap%s_tran' % label] = Case(ring_netlist('trap', 2, reltol), check=ring_check(0.015))
        for max_order in range(2, 7):
            cases['rlc_ring_gear%d%s_tran' % (max_order, label)] = Case(
                ring_netlist('gear', max_order, reltol), check=ring_check(0.035))
    return cases


# The RC: 1 V through R1 1 kohm into C1 1 uF, v(out) starting at 0.3 V.
TAU, V_START = 1e3 * 1e-6, 0.3


def node_ic_netlist(conv):
    return written('rc_node_ic.cir', 'RC from a node initial condition\n'
                   'V1 in 0 1\nR1 in out 1k\nC1 out 0 1u\n'
                   '.ic v(out)=%g\n'
                   '.tran 0.1m 1m uic\n'
                   '.options conv=%d\n'
                   '.end\n' % (V_START, conv))


def check_node_ic(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    out = column(plot, 'v(out)', 'out')
    if len(times) < 20 or times[0] <= 0.0:
        raise AssertionError('%d points from %r, expected at least 20 after time 0, which "uic" does not write'
                             % (len(times), times[0]))
    # The first step is backward Euler from the initial condition, exact for this linear circuit.
    h = times[0]
    check_close('v(out) at the first point, %g s' % h, out[0], (V_START + h / TAU) / (1 + h / TAU), 1e-12)
    for t, v in zip(times, out):
        check_close('v(out) at %g s' % t, v, 1.0 - (1.0 - V_START) * math.exp(-t / TAU), 0.0, 1e-3)


CASES = dict(ring_cases())
CASES.update({'rc_node_ic_uic_conv%d_tran' % conv: Case(node_ic_netlist(conv), check=check_node_ic)
              for conv in (0, 3, 5, 7)})
