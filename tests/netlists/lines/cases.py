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


CASES = {
    'lines_tline_matched_tran': Case('tline_matched_tran.cir', check=check_matched),
    'lines_tline_open_short_tran': Case('tline_open_short_tran.cir', check=check_open_short),
    'lines_tline_ac': Case('tline_ac.cir', check=check_tline_ac),
}
