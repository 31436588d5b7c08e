"""End-to-end cases of the transmission lines. The lossless line: a matched
line delays a pulse by its delay exactly, open and shorted lines reflect it
with the sign of their end, and its AC transfer follows the closed form. The
lossy line: an RC line's step response and an RLC line's delay and
attenuation against their closed forms, and the limits of its time-step
control."""
import cmath
import math

from netlist_checks import Case, check_close, column, only_plot


def pulse(t, delay=1e-9, rise=1e-9, fall=1e-9, width=5e-9):
    """PULSE(0 1 1n 1n 1n 5n 100n) over its first period."""
    t -= delay
    if t <= 0:
        return 0.0
    if t < rise:
        return t / rise
    if t <= rise + width:
        return 1.0
    if t < rise + width + fall:
        return 1.0 - (t - rise - width) / fall
    return 0.0


TD = 10e-9


def check_matched(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    a = column(plot, 'v(a)', 'a')
    b = column(plot, 'v(b)', 'b')
    if len(times) < 40:
        raise AssertionError('%d points, expected at least 40' % len(times))
    for t, va, vb in zip(times, a, b):
        # The source sees the line's impedance; the far end gets the wave one
        # delay later, exactly: the corners of the input become breakpoints.
        check_close('v(a) at %g s' % t, va, pulse(t) / 2, 0.0, 1e-12)
        check_close('v(b) at %g s' % t, vb, pulse(t - TD) / 2, 0.0, 1e-12)


def check_open_short(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    a = column(plot, 'v(a)', 'a')
    b = column(plot, 'v(b)', 'b')
    c = column(plot, 'v(c)', 'c')
    for t, va, vb, vc in zip(times, a, b, c):
        incident, reflected = pulse(t) / 2, pulse(t - 2 * TD) / 2
        # The open end doubles the wave and returns it with its own sign; the
        # shorted end (its delay from F and NL: 0.25 / 25 MHz) with the other.
        check_close('open end v(b) at %g s' % t, vb, 2 * pulse(t - TD) / 2, 0.0, 1e-12)
        check_close('open line v(a) at %g s' % t, va, incident + reflected, 0.0, 1e-12)
        check_close('shorted line v(c) at %g s' % t, vc, incident - reflected, 0.0, 1e-12)


def check_tline_ac(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    b = column(plot, 'v(b)', 'b')
    if len(frequencies) != 51:
        raise AssertionError('%d frequencies, expected 51' % len(frequencies))
    z0, rs, rl = 50.0, 50.0, 100.0
    for f, vb in zip(frequencies, b):
        # The chain matrix of the line: V1 = cos(th) V2 + j z0 sin(th) I2 and
        # I1 = j sin(th) / z0 V2 + cos(th) I2 with I2 = V2 / rl.
        th = 2 * math.pi * f * TD
        v1 = cmath.cos(th) + 1j * z0 / rl * cmath.sin(th)
        i1 = 1j * cmath.sin(th) / z0 + cmath.cos(th) / rl
        expected = 1 / (v1 + rs * i1)
        check_close('|v(b) - expected| at %g Hz' % f, abs(vb - expected), 0.0, 0.0, 1e-12)


def check_lossy_lc(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    lossy = column(plot, 'v(b)', 'b')
    lossless = column(plot, 'v(d)', 'd')
    for t, vb, vd in zip(times, lossy, lossless):
        check_close('lossy LC line v(b) at %g s' % t, vb, pulse(t - TD) / 2, 0.0, 1e-12)
        check_close('lossless line v(d) at %g s' % t, vd, vb, 0.0, 1e-12)


def rc_far_end(t, rc_len2=1e-6):
    """The open far end of an RC line after a unit step at its near end: the
    images 2 sum (-1)^k erfc((2k + 1) sqrt(R C len^2 / 4t))."""
    if t <= 0:
        return 0.0
    a = math.sqrt(rc_len2 / (4 * t))
    return 2 * sum((-1) ** k * math.erfc((2 * k + 1) * a) for k in range(100))


def check_rc_line(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    b = column(plot, 'v(b)', 'b')
    if len(times) < 400:
        raise AssertionError('%d points, expected at least 400 (20 ns steps over 10 us)' % len(times))
    for t, v in zip(times, b):
        # The step rises over 1 ns, taken as a step at 0.5 ns; the convolution
        # of piecewise-linear port quantities is within 0.5 % of full scale
        # (an independent simulator's line is within 0.05 % of this one).
        check_close('v(b) at %g s' % t, v, rc_far_end(t - 0.5e-9), 0.0, 5e-3)
    check_close('v(b) at the end', b[-1], 1.0, 0.0, 1e-3)


def check_rlc_line(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    b = column(plot, 'v(b)', 'b')
    r, z0, length = 10.0, 50.0, 1.0
    front = 0.5 * math.exp(-r * length / (2 * z0))
    for t, v in zip(times, b):
        if t <= 1e-9 + TD:
            # Nothing arrives before the delay sqrt(l c) len = 10 ns.
            check_close('v(b) before the arrival, at %g s' % t, v, 0.0, 0.0, 1e-9)
        elif 1e-9 + TD < t < 2e-9 + TD:
            # The wave front is the source's ramp attenuated by exp(-r len / 2 z0).
            check_close('v(b) on the front at %g s' % t, v, front * (t - 1e-9 - TD) / 1e-9, 0.0, 1e-3)
    at_12ns = next(v for t, v in zip(times, b) if t >= 12e-9)
    check_close('v(b) at the top of the front', at_12ns, front, 5e-4)
    # Long after the front: the DC divider through the line's resistance.
    check_close('v(b) at the end', b[-1], 50.0 / (50.0 + r * length + 50.0), 1e-4)


def chain_transfer(f, r, l, g, c, length, rs, rl):
    """V2 / Vs of a line between a source resistance and a load resistance."""
    w = 2 * math.pi * f
    z, y = complex(r, w * l), complex(g, w * c)
    gamma, z0 = cmath.sqrt(z * y) * length, cmath.sqrt(z / y)
    a, b, cc = cmath.cosh(gamma), z0 * cmath.sinh(gamma), cmath.sinh(gamma) / z0
    return 1 / (a + b / rl + rs * (cc + a / rl))


def check_ltra_ac(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    if len(frequencies) != 41:
        raise AssertionError('%d frequencies, expected 41' % len(frequencies))
    lines = {'b1': (0, 500e-9, 0, 200e-12, 50, 100), 'b2': (10, 500e-9, 0, 200e-12, 50, 100),
             'b3': (1e3, 0, 0, 1e-9, 100, 1e3), 'b4': (10, 0, 0.01, 0, 100, 1e3)}
    for node, (r, l, g, c, rs, rl) in lines.items():
        for f, v in zip(frequencies, column(plot, 'v(%s)' % node, node)):
            expected = chain_transfer(f, r, l, g, c, 1.0, rs, rl)
            # The RG line carries gmin in its DC two-port.
            check_close('|v(%s) - expected| at %g Hz' % (node, f), abs(v - expected), 0.0, 0.0,
                        1e-10 * abs(expected))


def steps(times):
    return [b - a for a, b in zip(times, times[1:])]


def check_step_limit(plots):
    times = column(only_plot(plots, 'transient'), 'time')
    longest = max(steps(times))
    if longest > TD * (1 + 1e-9):
        raise AssertionError('a step of %g s, longer than the delay %g s' % (longest, TD))


def check_no_step_limit(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    b = column(plot, 'v(b)', 'b')
    if max(steps(times)) < 2 * TD:
        raise AssertionError('steps up to %g s, expected past twice the delay' % max(steps(times)))
    for t, v in zip(times, b):
        check_close('v(b) at %g s' % t, v, max(0.0, t - TD) / 2e-6 / 2, 0.0, 1e-12)


CASES = {
    'lines_tline_matched_tran': Case('tline_matched_tran.cir', check=check_matched),
    'lines_tline_open_short_tran': Case('tline_open_short_tran.cir', check=check_open_short),
    'lines_tline_ac': Case('tline_ac.cir', check=check_tline_ac),
    'lines_ltra_lc_tran': Case('ltra_lc_tran.cir', check=check_lossy_lc),
    'lines_ltra_rc_tran': Case('ltra_rc_tran.cir', check=check_rc_line),
    'lines_ltra_rlc_tran': Case('ltra_rlc_tran.cir', check=check_rlc_line),
    'lines_ltra_ac': Case('ltra_ac.cir', check=check_ltra_ac),
    'lines_ltra_steplimit_tran': Case('ltra_steplimit_tran.cir', check=check_step_limit),
    'lines_ltra_nosteplimit_tran': Case('ltra_nosteplimit_tran.cir', check=check_no_step_limit),
}
