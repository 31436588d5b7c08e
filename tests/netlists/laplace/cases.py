"""End-to-end cases of LAPLACE sources and the s_xfer code model: a first-
and a second-order filter against their closed forms in AC (magnitude and
phase) and in transient (step responses, in the three precisions), an
integrator and an input expression, s_xfer lines with coefficient
parameters, and the messages of the transfer functions refused. FREQ
sources become a model of type "Laplace", which this program does not
have: such a line is refused."""
import math
import os

from netlist_checks import Case, check_close, column, near, only_plot, netlist_text

HERE = os.path.dirname(os.path.abspath(__file__))
TAU = 1e-3
W0, ZETA = 1e4, 0.25


def lowpass(w):
    return 1 / complex(1, w * TAU)


def second_order(w):
    return W0 * W0 / complex(W0 * W0 - w * w, 2 * ZETA * W0 * w)


def lowpass_step(t):
    return 1 - math.exp(-t / TAU) if t > 0 else 0.0


def second_order_step(t):
    if t <= 0:
        return 0.0
    wd = W0 * math.sqrt(1 - ZETA * ZETA)
    return 1 - math.exp(-ZETA * W0 * t) * (math.cos(wd * t) + ZETA / math.sqrt(1 - ZETA * ZETA) * math.sin(wd * t))


def ac_check(closed, first, last, count, node='out'):
    """v(node) at every frequency against the closed form: magnitude and phase."""
    def check(plots):
        plot = only_plot(plots, 'ac analysis')
        frequencies = [f.real for f in column(plot, 'frequency')]
        if len(frequencies) != count or not near(frequencies[0], first, 1e-12) or not near(frequencies[-1], last, 1e-9):
            raise AssertionError('frequencies %r ... %r (%d points), expected %g to %g Hz, %d points'
                                 % (frequencies[0], frequencies[-1], len(frequencies), first, last, count))
        for f, h in zip(frequencies, column(plot, 'v(%s)' % node, node)):
            expected = closed(2 * math.pi * f)
            check_close('|v(%s)| at %g Hz' % (node, f), abs(h), abs(expected), 1e-9)
            check_close('phase of v(%s) at %g Hz' % (node, f), math.atan2(h.imag, h.real),
                        math.atan2(expected.imag, expected.real), 1e-9, 1e-12)
    return check


def step_check(closed, end, tolerance, nodes=('out',)):
    """v(node) at every time point against the closed-form step response, and
    the run reaching `end`."""
    def check(plots):
        plot = only_plot(plots, 'transient')
        times = column(plot, 'time')
        if len(times) < 20 or not near(times[-1], end, 1e-9):
            raise AssertionError('%d points up to %r, expected at least 20 up to %g' % (len(times), times[-1], end))
        for node in nodes:
            for t, v in zip(times, column(plot, 'v(%s)' % node, node)):
                # The source rises over 1 ns from time 0.
                check_close('v(%s) at %g s' % (node, t), v, closed(t - 0.5e-9), 0.0, tolerance)
    return check


def check_xfer_lines_tran(plots):
    """The three forms of the same lag: coefficients with gain 2, normalised
    coefficients and text."""
    step_check(lambda t: 2 * lowpass_step(t), 5e-3, 2e-3, nodes=('coeff',))(plots)
    step_check(lowpass_step, 5e-3, 1e-3, nodes=('norm', 'text'))(plots)


def check_xfer_lines_op(plots):
    """1.5 V in: 3 (s + 2) / (s^2 + 4 s + 8) at DC on 1.5 + 0.5 V; the initial
    stage value 2 times the numerator 5, whatever the input; 2 * 6 / 4 times
    the input, also as the current out of node cur into 1 kOhm."""
    plot = only_plot(plots, 'operating point')
    expected = {'dcgain': 3 * 2 / 8 * 2.0, 'held': 10.0, 'pure': 4.5, 'cur': -4.5e3}
    for node, value in expected.items():
        check_close('v(%s)' % node, column(plot, 'v(%s)' % node, node)[0], value, 1e-12)


def check_integrator(plots):
    """The integrator's output rises at 1 kV/s (the tiny constant the
    rewriting adds to its denominator is out of sight); the input expression
    doubles the low-pass's step response."""
    step_check(lambda t: 1e3 * max(t, 0.0), 2e-3, 1e-6, nodes=('ramp',))(plots)
    step_check(lambda t: 2 * lowpass_step(t), 2e-3, 2e-3, nodes=('double',))(plots)


def with_precision(name, conv):
    """The netlist `name` beside this file run with the option conv (3 80-bit,
    5 binary128)."""
    def write(folder):
        text = open(os.path.join(HERE, name)).read().replace('\n.end', '\n.options conv=%d\n.end' % conv)
        path = os.path.join(folder, '%s_conv%d.cir' % (name[:-4], conv))
        with open(path, 'w') as f:
            f.write(text)
        return path
    return write


def refused(name, body, message):
    """A netlist whose transfer function is refused with `message`."""
    return Case(netlist_text(name, 'Refused transfer function\nV1 in 0 1\n' + body + 'R1 out 0 1k\n.op\n.end\n'),
                exit_code=1, data_file=None, list_file=None, message=message)


CASES = {
    'laplace_lowpass_ac': Case('lowpass_ac.cir', check=ac_check(lowpass, 1.0, 1e6, 31)),
    'laplace_second_order_ac': Case('second_order_ac.cir', check=ac_check(second_order, 10.0, 1e5, 41)),
    'laplace_lowpass_tran': Case('lowpass_tran.cir', check=step_check(lowpass_step, 5e-3, 1e-3)),
    'laplace_second_order_tran': Case('second_order_tran.cir', check=step_check(second_order_step, 2e-3, 2e-4)),
    'laplace_integrator_tran': Case('integrator_tran.cir', check=check_integrator),
    'laplace_xfer_lines_tran': Case('xfer_lines_tran.cir', check=check_xfer_lines_tran),
    'laplace_xfer_lines_op': Case('xfer_lines_op.cir', check=check_xfer_lines_op),
    'laplace_text_unparsed': refused('unparsed', 'A1 in out bad\n.model bad s_xfer laplace="1/(1+s"\n',
                                     'Model bad: Unbalanced parentheses in Laplace expression'),
    'laplace_numerator_order': refused('numerator_order', 'E1 out 0 LAPLACE {V(in)} = {s^2/(1+s)}\n',
                                       'Model PSPICE_LAPLACE$E1: Numerator order must be equal or less than '
                                       'order of denominator'),
    'laplace_text_denominator_zero': refused('text_zero', 'A1 in out bad\n.model bad s_xfer laplace="1/(s+s^2)"\n',
                                             'Model bad: Denominator constant term may not be zero'),
    'laplace_numerator_size': refused('numerator_size',
                                      'A1 in out bad\n.model bad s_xfer num_coeff=[1 0 0] den_coeff=[1 1]\n',
                                      "Laplace transfer block 'A1':\nNumerator coefficient array must be equal or "
                                      'less than size of denominator'),
    'laplace_denominator_zero': refused('denominator_zero',
                                        'A1 in out bad\n.model bad s_xfer num_coeff=[1] den_coeff=[1 0]\n',
                                        "Laplace transfer block 'A1':\nDenominator constant term may not be zero"),
    'laplace_freq_table_refused': Case(netlist_text('freq_table', 'FREQ table\n'
                                                                  'V1 in 0 1\n'
                                                                  'G1 out 0 FREQ {V(in)} (0 0 0) (1k -3 -45)\n'
                                                                  'R1 out 0 1k\n'
                                                                  '.op\n'
                                                                  '.end\n'),
                                       exit_code=1, data_file=None, list_file=None,
                                       message="freq_table.cir (3): \n*** ERROR *** Unknown model type 'Laplace'"),
}
for _conv in (3, 5):
    CASES['laplace_lowpass_tran_conv%d' % _conv] = Case(with_precision('lowpass_tran.cir', _conv),
                                                        check=step_check(lowpass_step, 5e-3, 1e-3))
    CASES['laplace_second_order_tran_conv%d' % _conv] = Case(with_precision('second_order_tran.cir', _conv),
                                                             check=step_check(second_order_step, 2e-3, 2e-4))
