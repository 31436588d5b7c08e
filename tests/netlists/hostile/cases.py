"""End-to-end cases of hostile and careless input: each is refused with a
message that says what is wrong (exit 1), or honoured; nothing is dropped in
silence."""
import math
import os
import re

from netlist_checks import Case, check_close, column, only_plot


def written(name, text):
    """A netlist function writing `text` under `name` in the scratch folder."""
    def write(folder):
        path = os.path.join(folder, name)
        with open(path, 'w', encoding='latin-1') as f:
            f.write(text)
        return path
    return write


DIVIDER = 'V1 in 0 1\nR1 in a 1k\nR2 a 0 1k\n'
DIODE = 'I1 0 a 1m\nD1 a 0 dmod\n.model dmod d\n'


def doubling_chain(folder):
    """Thirty-one short definitions, each calling the next twice: 2^30
    resistors when expanded."""
    lines = ['Doubling subcircuits', '.subckt s0 a b', 'R1 a b 1k', '.ends']
    for level in range(1, 31):
        lines += ['.subckt s%d a b' % level, 'X1 a m s%d' % (level - 1), 'X2 m b s%d' % (level - 1), '.ends']
    lines += ['V1 in 0 1', 'X1 in 0 s30', '.op', '.end']
    return written('chain.cir', '\n'.join(lines) + '\n')(folder)


# Netlists refused with a message naming what is wrong.
REFUSED = {
    'expansion_limit': (doubling_chain, "sub-circuit 's30' takes the circuit to 1073741825 devices"),
    'negative_gmin': ('Negative gmin\n' + DIODE + '.options gmin=-1\n.op\n.end\n',
                      "Option 'gmin' = -1 may not be negative"),
    'negative_abstol': ('Negative abstol\n' + DIODE + '.options abstol=-1\n.op\n.end\n',
                        "Option 'abstol' = -1 may not be negative"),
    'negative_reltol': ('Negative reltol\n' + DIODE + '.options reltol=-1\n.op\n.end\n',
                        "Option 'reltol' = -1 may not be negative"),
    'below_absolute_zero': ('Below absolute zero\n' + DIODE + '.temp -500\n.op\n.end\n',
                            "Option 'temp' = -500 is below absolute zero"),
    'instance_below_absolute_zero': ('Diode below absolute zero\nI1 0 a 1m\nD1 a 0 dmod temp=-500\n.model dmod d\n'
                                     '.op\n.end\n',
                                     "Instance 'D1': temperature -500 C is below absolute zero"),
    'nominal_below_absolute_zero': ('Nominal temperature below absolute zero\nI1 0 a 1m\nD1 a 0 dmod\n'
                                    '.model dmod d tnom=-500\n.op\n.end\n',
                                    "Instance 'D1': nominal temperature -500 C is below absolute zero"),
    'swept_below_absolute_zero': ('Swept below absolute zero\n' + DIODE + '.dc temp -500 25 100\n.end\n',
                                  'Temperature -500 C is below absolute zero'),
    'huge_initial_condition': ('Huge initial condition\nR1 out 0 1k\nC1 out 0 1u\n.ic v(out)=1e60\n'
                               '.tran 1u 10u uic\n.end\n',
                               "Initial condition 1e+60 of node 'out' is beyond the node limit 1e+50"),
    'control_character_in_name': ('Backspace in a node name\nV1 in\b 0 1\nR1 in 0 1k\n.op\n.end\n',
                                  "Control character \\x08 in 'in\\x08'"),
    'unterminated_subcircuit': ('Unterminated subcircuit\n.subckt half a b\nR1 a b 1k\n' + DIVIDER
                                + 'X1 in 0 half\n.op\n.end\n',
                                "(2): .subckt half a b\n*** ERROR *** Sub-circuit 'half' has no .ENDS"),
    'coupling_beyond_one': ('Coupling beyond one\nV1 in 0 1\nR1 in a 1\nL1 a 0 1m\nL2 b 0 1m\nR2 b 0 1\n'
                            'K1 L1 L2 1.5\n.op\n.end\n',
                            "Instance 'K1': Coupling coefficient 1.5 is greater than 1 in magnitude"),
    'inductor_coupled_to_itself': ('Self coupling\nV1 in 0 1\nR1 in a 1\nL1 a 0 1m\nK1 L1 L1 0.5\n.op\n.end\n',
                                   "Instance 'K1': Cannot couple inductor L1 to itself"),
}


def bounded_output(folder, output):
    # The 5 MB value appears in no message whole; the output stays small.
    if len(output) > 5000:
        raise AssertionError('%d bytes of output for a 5 MB value' % len(output))
    if not re.search(r' \.\.\. \(50000\d\d bytes\)', output):
        raise AssertionError('the echoed value is not marked as cut')


def unknown_controls(text):
    for line, word in ((5, '.tarn'), (6, '.optoins')):
        expected = "(%d): %s" % (line, word)
        if expected not in text or "Unknown control '%s' ignored" % word not in text:
            raise AssertionError('no warning naming line %d and %s in the list file' % (line, word))


def divider_solved(plots):
    # The run goes on past the misspelt lines.
    check_close('v(a)', column(only_plot(plots, 'operating point'), 'v(a)', 'a')[0], 0.5, 1e-9)


def initial_condition_honoured(plots):
    # An initial condition far beyond any real voltage, within the node
    # limit, is where the RC discharge starts.
    plot = only_plot(plots, 'transient')
    for t, v in zip(column(plot, 'time'), column(plot, 'v(out)', 'out')):
        check_close('v(out) at %g s' % t, v, 1e45 * math.exp(-t / 1e-3), 1e-3)


CASES = {name: Case(netlist if callable(netlist) else written(name + '.cir', netlist), exit_code=1,
                    message=message, list_file=None,
                    max_memory=(1 << 30) if name == 'expansion_limit' else None)
         for name, (netlist, message) in REFUSED.items()}

CASES.update({
    'misspelt_controls': Case(written('misspelt.cir', 'Misspelt controls\n' + DIVIDER
                                      + '.tarn 1u 10u\n.optoins reltol=1e-6\n.op\n.end\n'),
                              check=divider_solved, list_check=unknown_controls),
    'initial_condition_honoured': Case(written('ic.cir', 'Large initial condition\nR1 out 0 1k\nC1 out 0 1u\n'
                                              '.ic v(out)=1e45\n.tran 10u 1m uic\n.end\n'),
                                       check=initial_condition_honoured),
    'long_value_echo': Case(written('long_value.cir', 'A 5 MB value\n' + DIVIDER + 'R3 a 0 {'
                                    + 'x' * 5000000 + '}\n.op\n.end\n'),
                            exit_code=1, list_file=None, folder_check=bounded_output),
})
