"""End-to-end cases of the list file: its echo of the netlist, each line
standing as it was read, a line the reader rewrote (a subcircuit call
without the params keyword) and a line continued on the next one included;
and the parameter report's expressions of the parameters and of the
behavioural sources, written only when asked for."""
import os
import re

from netlist_checks import Case, check_close, netlist_text


def check_lines_as_read(text):
    start = text.index('Input Deck')
    echo = text[start:text.index('\f', start)]
    for expected in ('X1 in out half r=2k\n', 'R3 out 0\n+ 4k\n'):
        if expected not in echo:
            raise AssertionError('the echo of the netlist does not hold %r:\n%s' % (expected, echo))
    if 'params:' in echo:
        raise AssertionError('the echo holds the rewritten call:\n%s' % echo)


# The values the expressions of param_expressions_op.cir see: its
# parameters and its node voltages at the operating point.
PARAMETERS = {'rv': 1e3, 'rw': 2e3, 'rnd': 3.0}
NODES = {'a': 1.0, 'b': 1002.0}


def expression_value(text):
    """The value of an expression as the report prints it, at the values above."""
    text = re.sub(r'v\((\w+)\)', lambda m: repr(NODES[m.group(1).lower()]), text)
    text = re.sub(r'[A-Za-z_]\w*', lambda m: repr(PARAMETERS[m.group(0).lower()]), text)
    return eval(text, {'__builtins__': {}})


def expressions_section(text):
    """The entries of the "Parameter Expressions" section: lists of lines."""
    start = text.index('Parameter Expressions')
    start = text.index('\n\n', start) + 2
    section = text[start:text.index('\f', start)]
    return [entry.split('\n') for entry in section.split('\n\n') if entry.strip()]


def check_parameter_expressions(text):
    entries = expressions_section(text)
    # A parameter folded to its value at definition keeps the text it was
    # given; one that waited for a later parameter prints its tree. The
    # numbers (rv, rnd) are no expressions. Sources come by name.
    expected = [
        (['Param: rw', 'Main expression:'], 'rv*2', None),
        (['Param: rx', 'Main expression:'], None, 2003.0),
        (['Device: B1'], None, 1002.0),           # v(a)*2 + rv
        (['Device: X1.B1'], None, 1 / 2000.0),    # v(a)/rw
    ]
    if len(entries) != len(expected):
        raise AssertionError('%d entries, expected %d:\n%r' % (len(entries), len(expected), entries))
    for lines, (heading, exact, value) in zip(entries, expected):
        if lines[:-1] != heading:
            raise AssertionError('entry %r, expected the heading %r' % (lines, heading))
        if exact is not None and lines[-1] != exact:
            raise AssertionError('%s: %r, expected %r' % (heading[0], lines[-1], exact))
        if value is not None:
            check_close('%s (%s)' % (heading[0], lines[-1]), expression_value(lines[-1]), value, 1e-12)


def check_no_expressions(text):
    if 'Parameter Values' not in text:
        raise AssertionError('the list file has no parameter values')
    for absent in ('Parameter Expressions', 'Param: rw', 'Device: B1'):
        if absent in text:
            raise AssertionError('the list file holds %r without logParamExpressions' % absent)


def without_expressions(folder):
    """param_expressions_op.cir without the option that asks for the expressions."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'param_expressions_op.cir')) as f:
        deck = f.read().replace(' logParamExpressions', '')
    return netlist_text('param_values_op', deck)(folder)


CASES = {
    'list_file_lines_as_read': Case('lines_as_read.cir', list_check=check_lines_as_read),
    'list_file_param_expressions': Case('param_expressions_op.cir', list_check=check_parameter_expressions),
    'list_file_param_values_only': Case(without_expressions, list_check=check_no_expressions),
}
