"""End-to-end cases of the code models: the capacitor and inductor code
models in RC and RL circuits at the operating point (their initial
conditions as sources), in AC and in transient (from zero and from their
initial conditions) against closed forms, and code-model lines the entry
refuses, each message on its line."""
import math

from netlist_checks import Case, check_close, column, only_plot

TAU = 1e-3  # 1 kOhm with 1 uF, and 1 H with 1 kOhm


def check_rc_tran(plots):
    """A 1 V step into 1 kOhm and 1 uF; 1 V through 1 kOhm into 1 uF that
    starts from 2 V."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if times[-1] < 5e-3 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s, expected 5 ms' % times[-1])
    for t, step, start in zip(times, column(plot, 'v(out)', 'out'), column(plot, 'v(ic)', 'ic')):
        # The 1 ns rise of the source, taken as a step at 0.5 ns.
        expected = -math.expm1(-(t - 0.5e-9) / TAU) if t > 0.5e-9 else 0.0
        check_close('v(out) at %g s' % t, step, expected, 0.0, 1e-3)
        check_close('v(ic) at %g s' % t, start, 1 + math.exp(-t / TAU), 0.0, 1e-3)


def check_rl_tran(plots):
    """A 1 V step into 1 kOhm and 1 H: the inductor's voltage falls as its
    current rises; 1 H starting from 1 mA through 1 kOhm to ground."""
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    if times[-1] < 5e-3 * (1 - 1e-9):
        raise AssertionError('the run ends at %g s, expected 5 ms' % times[-1])
    for t, step, start in zip(times, column(plot, 'v(out)', 'out'), column(plot, 'v(ic)', 'ic')):
        # Through the 1 ns rise the inductor takes the whole source voltage.
        expected = math.exp(-(t - 0.5e-9) / TAU) if t >= 1e-9 else t / 1e-9
        check_close('v(out) at %g s' % t, step, expected, 0.0, 1e-3)
        # The current leaves node ic through the inductor, which 1 kOhm feeds from ground.
        check_close('v(ic) at %g s' % t, start, -math.exp(-t / TAU), 0.0, 1e-3)


def check_initial_conditions(plots):
    """10 V through 1 kOhm: the capacitor holds 2 V, the inductor draws 1 mA;
    without ic the capacitor holds 0 V and the inductor draws nothing."""
    plot = only_plot(plots, 'operating point')
    expected = {'c': 2.0, 'l': 9.0, 'c0': 0.0, 'l0': 5.0}
    for node, value in expected.items():
        check_close('v(%s)' % node, column(plot, 'v(%s)' % node, node)[0], value, 1e-12, 1e-12)


def check_ac(plots):
    """1 kOhm into 1 uF, into 1 H, and into 1 uF of multiplier 2 (2 uF)."""
    plot = only_plot(plots, 'ac analysis')
    frequencies = [f.real for f in column(plot, 'frequency')]
    if len(frequencies) != 21:
        raise AssertionError('%d frequencies, expected 21' % len(frequencies))
    for k, f in enumerate(frequencies):
        jw = complex(0, 2 * math.pi * f)
        expected = {'rc': 1 / (1 + jw * 1e3 * 1e-6), 'rl': jw * 1.0 / (1e3 + jw * 1.0),
                    'm2': 1 / (1 + jw * 1e3 * 2e-6)}
        for node, value in expected.items():
            v = column(plot, 'v(%s)' % node, node)[k]
            check_close('|v(%s) - expected| at %g Hz' % (node, f), abs(v - value), 0.0, 0.0,
                        1e-12 * abs(value))


LINE_ERRORS = [
    "line_errors.cir (4): A1 out 0 nosuchmodel\n*** ERROR *** Cannot find definition for model 'nosuchmodel'",
    "line_errors.cir (5): A2 out ccap\n*** ERROR *** Expected node identifier",
    "line_errors.cir (6): A3 out 0 x ccap\n*** ERROR *** Too many connections on XSPICE device",
    "line_errors.cir (7): A4 %v out 0 ccap\n*** ERROR *** Port type is invalid",
    "line_errors.cir (8): A5 [out 0] ccap\n*** ERROR *** Scalar connection expected, '[' found",
    "line_errors.cir (9): A6 out 0 dmod\n*** ERROR *** Cannot find definition for model 'dmod'",
    "line_errors.cir (10): A7 out\n*** ERROR *** Cannot find definition for model 'out'",
]


def check_line_errors(text):
    for message in LINE_ERRORS:
        if message.split('\n')[1] not in text:
            raise AssertionError('the list file lacks "%s"' % message)


CASES = {
    'codemodels_cap_rc_tran': Case('cap_rc_tran.cir', check=check_rc_tran),
    'codemodels_ind_rl_tran': Case('ind_rl_tran.cir', check=check_rl_tran),
    'codemodels_initial_conditions_op': Case('initial_conditions_op.cir', check=check_initial_conditions),
    'codemodels_lowpass_highpass_ac': Case('lowpass_highpass_ac.cir', check=check_ac),
    'codemodels_line_errors': Case('line_errors.cir', exit_code=1, data_file=None, message='\n\n'.join(LINE_ERRORS),
                                   list_check=check_line_errors),
    'codemodels_missing_inductance': Case('missing_inductance_op.cir', exit_code=1, data_file=None,
                                          message="*** ERROR *** Model 'lnone': parameter 'l' must be given"),
}
