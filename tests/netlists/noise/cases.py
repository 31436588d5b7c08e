"""End-to-end cases of the noise data file: it holds the frequency, the noise
of every generator, the output and the input noise and no device currents,
and the keep selection picks among them as in the other analyses."""
import math
import os

from netlist_checks import Case, check_close, column, only_plot

# The devices' Boltzmann constant at 27 degrees Celsius.
FOUR_K_T = 4 * 1.3806226e-23 * 300.15
GAIN = 3e3 / 4e3  # from V1 to the output
R_OUT = 1e3 * 3e3 / 4e3  # the output sees R1 parallel to R2
GENERATORS = ('r1#therm', 'r1#1overf', 'r1#noise', 'r2#therm', 'r2#1overf', 'r2#noise')


def expected_values():
    """Each vector of the divider's noise and its value at every frequency."""
    r1 = math.sqrt(FOUR_K_T / 1e3) * R_OUT
    r2 = math.sqrt(FOUR_K_T / 3e3) * R_OUT
    onoise = math.sqrt(FOUR_K_T * R_OUT)
    return {'r1#therm': r1, 'r1#1overf': 0.0, 'r1#noise': r1, 'r2#therm': r2, 'r2#1overf': 0.0,
            'r2#noise': r2, 'onoise': onoise, 'inoise': onoise / GAIN}


def divider(extra):
    def write(folder):
        path = os.path.join(folder, 'divider_noise.cir')
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'divider_noise.cir')) as f:
            text = f.read()
        with open(path, 'w') as f:
            f.write(text.replace('.end', extra + '.end'))
        return path
    return write


def check_vectors(kept):
    def check(plots):
        plot = only_plot(plots, 'noise spectral')
        expected_names = sorted(('frequency', '$$zero') + kept)
        if sorted(plot['variables']) != expected_names:
            raise AssertionError('vectors %s, expected %s' % (sorted(plot['variables']), expected_names))
        frequencies = column(plot, 'frequency')
        if frequencies != [10.0, 100.0, 1000.0]:
            raise AssertionError('frequencies %s, expected 10, 100 and 1000 Hz' % frequencies)
        values = expected_values()
        for name in kept:
            for f, v in zip(frequencies, column(plot, name)):
                check_close('%s at %g Hz' % (name, f), v, values[name], 1e-6, 1e-30)
    return check


SELECTIONS = {
    'noise_vectors': ('', GENERATORS + ('onoise', 'inoise')),
    'noise_keep_selection': ('.options KeepNone\n.keep onoise R2#therm\n', ('onoise', 'r2#therm')),
}

CASES = {name: Case(divider(extra), check=check_vectors(kept)) for name, (extra, kept) in SELECTIONS.items()}
