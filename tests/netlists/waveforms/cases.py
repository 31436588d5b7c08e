"""End-to-end cases of the independent sources' time functions: the defaults
that PULSE, SIN and EXP take from the transient's print step and stop time,
checked at every time point for voltage and current sources at two different
step and stop pairs, with a PWL beside them; the floor step that bounds the
pulse edges; a sine of negative frequency; and PWL values read from a file
that the netlist embeds or names by a logical path."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot


def pulse(t, rise, fall, width, delay=0.0):
    t -= delay
    if t <= 0 or t >= rise + width + fall:
        return 0.0
    if t < rise:
        return t / rise
    if t <= rise + width:
        return 1.0
    return 1.0 - (t - rise - width) / fall


def exponential(t, td1, tau1, td2, tau2):
    v = 0.0
    if t > td1:
        v += 1 - math.exp(-(t - td1) / tau1)
    if t > td2:
        v -= 1 - math.exp(-(t - td2) / tau2)
    return v


def pwl(t, points):
    if t <= points[0][0]:
        return points[0][1]
    for (t0, v0), (t1, v1) in zip(points, points[1:]):
        if t <= t1:
            return v0 + (t - t0) / (t1 - t0) * (v1 - v0)
    return points[-1][1]


def expected_waves(tstep, tstop):
    """Each source node and its value as a function of time when only the
    values without a default are given."""
    corners = [(0.0, 0.0), (tstop / 4, 1.0), (tstop / 2, -1.0)]
    return {
        # Rise and fall default to tstep; the width never ends when not given.
        'pulse': lambda t: pulse(t, tstep, tstep, 1e100),
        'pulse0': lambda t: pulse(t, tstep, tstep, 3 * tstep, delay=2 * tstep),
        # The frequency defaults to 1/tstop.
        'sine': lambda t: math.sin(2 * math.pi * t / tstop),
        # Both time constants default to tstep, the second delay to td1 + tstep.
        'exp': lambda t: exponential(t, 0.0, tstep, tstep, tstep),
        'exp1': lambda t: exponential(t, 2 * tstep, tstep, 3 * tstep, tstep),
        'pwl': lambda t: pwl(t, corners),
    }


def write_waveforms(tstep, tstop):
    """Every wave twice: from a voltage source at node <wave>v and from a
    current source into 1 ohm at node <wave>i."""
    waves = {
        'pulse': 'PULSE(0 1)',
        'pulse0': 'PULSE(0 1 %g 0 0 %g)' % (2 * tstep, 3 * tstep),
        'sine': 'SIN(0 1)',
        'exp': 'EXP(0 1)',
        'exp1': 'EXP(0 1 %g 0)' % (2 * tstep),
        'pwl': 'PWL(0 0 %g 1 %g -1)' % (tstop / 4, tstop / 2),
    }

    def write(folder):
        lines = ['Time-function defaults at tstep %g, tstop %g' % (tstep, tstop)]
        for wave, text in waves.items():
            lines.append('V%s %sv 0 %s' % (wave, wave, text))
            lines.append('RV%s %sv 0 1k' % (wave, wave))
            lines.append('I%s 0 %si %s' % (wave, wave, text))
            lines.append('RI%s %si 0 1' % (wave, wave))
        lines += ['.tran %g %g' % (tstep, tstop), '.end']
        path = os.path.join(folder, 'waveforms.cir')
        with open(path, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        return path
    return write


def check_waveforms(tstep, tstop):
    def check(plots):
        plot = only_plot(plots, 'transient')
        times = column(plot, 'time')
        if len(times) < 20 or abs(times[-1] - tstop) > 1e-9 * tstop:
            raise AssertionError('%d points up to %r, expected at least 20 up to %g' % (len(times), times[-1], tstop))
        for wave, expected in expected_waves(tstep, tstop).items():
            for node in (wave + 'v', wave + 'i'):
                for t, v in zip(times, column(plot, 'v(%s)' % node, node)):
                    check_close('v(%s) at %g s' % (node, t), v, expected(t), 1e-9, 1e-12)
    return check


def check_floor_step(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    # Edges given as 10 ns are raised to 100 times the 1 ns floor step.
    for t, v in zip(times, column(plot, 'v(p)', 'p')):
        check_close('v(p) at %g s' % t, v, pulse(t, 100e-9, 100e-9, 1e-6), 1e-9, 1e-12)


def check_floor_step_warnings(text):
    for edge in ('rise', 'fall'):
        warning = "Instance 'V1': %s time cannot be set to less than 1e-07" % edge
        if warning not in text:
            raise AssertionError('the list file does not warn "%s"' % warning)


def check_negative_frequency(plots):
    # SIN(0 1 -1MEG) is -sin(2 pi 1MEG t), its step held to a twelfth of the
    # period as for the positive frequency: at least 24 points over 2 us.
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if len(times) < 24 or abs(times[-1] - 2e-6) > 1e-15:
        raise AssertionError('%d points up to %r, expected at least 24 up to 2 us' % (len(times), times[-1]))
    for t, v in zip(times, column(plot, 'v(s)', 's')):
        check_close('v(s) at %g s' % t, v, -math.sin(2 * math.pi * 1e6 * t), 1e-9, 1e-12)


def write_negative_frequency(folder):
    path = os.path.join(folder, 'negative_frequency.cir')
    with open(path, 'w') as f:
        f.write('A sine of negative frequency\nV1 s 0 SIN(0 1 -1MEG)\nR1 s 0 1k\n.tran 10n 2u\n.end\n')
    return path


STEP_PAIRS = {'short': (10e-9, 2e-6), 'long': (1e-6, 300e-6)}

CASES = {'waveform_defaults_%s' % name: Case(write_waveforms(*pair), check=check_waveforms(*pair))
         for name, pair in STEP_PAIRS.items()}
CASES['waveform_floor_step'] = Case('pulse_floor_step_tran.cir', check=check_floor_step,
                                    list_check=check_floor_step_warnings)
CASES['waveform_negative_frequency'] = Case(write_negative_frequency, check=check_negative_frequency)

RAMP = [(0.0, 0.0), (1e-3, 1.0), (2e-3, -1.0)]


def write_pwl_file(file_name, embedded):
    """A source reading its corners from `file_name`: a .FILE block of the
    netlist, or a file in the scratch folder, which the runs take as the
    temporary folder (%TEMPPATH%)."""
    values = ''.join('%g %g\n' % corner for corner in RAMP)

    def write(folder):
        block = ''
        if embedded:
            block = '.file %s\n%s.endf\n' % (file_name, values)
        else:
            with open(os.path.join(folder, 'ramp.txt'), 'w') as f:
                f.write(values)
        path = os.path.join(folder, 'pwl_file.cir')
        with open(path, 'w') as f:
            f.write('PWL values from a file\n%sV1 p 0 pwlfile=%s\nR1 p 0 1k\n.tran 0.1m 2m\n.end\n'
                    % (block, file_name))
        return path
    return write


def check_pwl_file(plots):
    plot = only_plot(plots, 'transient')
    for t, v in zip(column(plot, 'time'), column(plot, 'v(p)', 'p')):
        check_close('v(p) at %g s' % t, v, pwl(t, RAMP), 1e-9, 1e-12)


CASES['pwl_file_embedded'] = Case(write_pwl_file('ramp.txt', True), check=check_pwl_file)
CASES['pwl_file_logical_path'] = Case(write_pwl_file('%TEMPPATH%/ramp.txt', False), check=check_pwl_file)
