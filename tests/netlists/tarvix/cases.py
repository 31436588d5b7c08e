"""End-to-end cases of netlists in the Tarvix dialect: .var lines and the
vars: section of subcircuit calls, translated by the netlist preprocessor and
checked on the operating point of a divider worked out by hand; a .var line
the preprocessor cannot translate fails the run with its report."""
import os

from netlist_checks import Case, check_close, column, only_plot, netlist_text


def divider_output(expected):
    def check(plots):
        plot = only_plot(plots, 'operating point')
        check_close('v(out)', column(plot, 'v(out)', 'out')[0], expected, 1e-9, 1e-15)
    return check


CASES = {
    # 3 V over 1k and 2k, the resistances from a .var line: 2 V.
    'tarvix_var_divider': Case(netlist_text('var_divider', 'Divider of .var values\n'
                                                           '.var rtop=1k rbot=2k\n'
                                                           'V1 in 0 3\n'
                                                           'R1 in out {rtop}\n'
                                                           'R2 out 0 {rbot}\n'
                                                           '.op\n'
                                                           '.end\n'),
                               check=divider_output(2.0)),
    # The call's vars: replace the definition's default 1k of the lower
    # resistor by 3k: 4 V over 1k and 3k gives 3 V.
    'tarvix_vars_call': Case(netlist_text('vars_call', 'Subcircuit call with vars:\n'
                                                       'V1 in 0 4\n'
                                                       'X1 in out half vars: rb=3k\n'
                                                       '.subckt half a b params: rb=1k\n'
                                                       'R1 a b 1k\n'
                                                       'R2 b 0 {rb}\n'
                                                       '.ends\n'
                                                       '.op\n'
                                                       '.end\n'),
                             check=divider_output(3.0)),
    'tarvix_bad_var': Case(netlist_text('bad_var', 'A .var line without a value\n'
                                                   '.var rtop\n'
                                                   'V1 in 0 3\n'
                                                   'R1 in 0 1k\n'
                                                   '.op\n'
                                                   '.end\n'),
                           exit_code=1, data_file=None, list_file=None,
                           message='Errors found during netlist preprocessing:'),
}
