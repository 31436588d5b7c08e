"""End-to-end cases of behavioural sources (B, and the E and G forms with
VALUE={...}) and of the expression optimiser under them.

The neutral-operand table: a parameter Gain of 1, 1.0, 2 or 0.5 multiplies,
divides, raises, or (as Gain-1) is added to or taken from an operand that is
a difference of node voltages, of branch currents, or a single voltage, alone
or inside a call (LIMIT, MAX, MIN, ABS, IF, EXP, SQRT, nested calls). Each
combination is one source driving 1 Ohm; its node voltage is checked against
the closed form. Every source form (B voltage, B current, E, G) and every
precision ("conv" 0, 3 and 5) is one netlist; one more runs without the
optimiser ("optimise" 0) as a control. With Gain 1 the optimiser once left a
reference to a sub-expression it had dropped, and such sources gave 0."""
import math

from netlist_checks import Case, check_close, column, netlist_text, only_plot, small_sanitizer_quarantine

VA, VB = 0.75, 0.5
IC, ID = 2e-3, 0.5e-3

# The operands: name, text, value. All are positive, so that every power of
# them is real.
OPERANDS = [
    ('vdiff', 'V(a,b)', VA - VB),
    ('vsub', '(V(a)-V(b))', VA - VB),
    ('vone', 'V(a)', VA),
    ('idiff', 'I(Vc,Vd)', IC - ID),
    ('isub', '(I(Vc)-I(Vd))', IC - ID),
    ('vsum', '(V(a)+V(b))', VA + VB),
]

# The neutral forms: name, text with {x} for the operand, value from x and g.
FORMS = [
    ('gx', 'Gain*{x}', lambda x, g: g * x),
    ('xg', '{x}*Gain', lambda x, g: x * g),
    ('xdivg', '{x}/Gain', lambda x, g: x / g),
    ('gxadd0', 'Gain*{x}+0', lambda x, g: g * x),
    ('ggx', 'Gain*Gain*{x}', lambda x, g: g * g * x),
    ('gparen', 'Gain*({x})', lambda x, g: g * x),
    ('gunit', '{x}*(2*Gain-1)', lambda x, g: x * (2 * g - 1)),
    ('neg', '-(Gain*{x})', lambda x, g: -g * x),
    ('addoff', '{x}+(Gain-1)', lambda x, g: x + g - 1),
    ('offadd', '(Gain-1)+{x}', lambda x, g: g - 1 + x),
    ('suboff', '{x}-(Gain-1)', lambda x, g: x - (g - 1)),
    ('pow', '{x}^Gain', lambda x, g: x ** g),
    ('powstar', '{x}**Gain', lambda x, g: x ** g),
    ('pwr', 'PWR({x},Gain)', lambda x, g: abs(x) ** g),
    ('pwrs', 'PWRS({x},Gain)', lambda x, g: abs(x) ** g),
    ('divdiv', '{x}/(Gain/Gain)', lambda x, g: x),
]


def clamp(v, low, high):
    return min(max(v, low), high)


# The enclosing calls: name, text with {e} for the form, value from the form's value.
CALLS = [
    ('plain', '{e}', lambda v: v),
    ('limit', 'LIMIT({e},-3,3)', lambda v: clamp(v, -3, 3)),
    ('max', 'MAX({e},-3)', lambda v: max(v, -3)),
    ('min', 'MIN({e},3)', lambda v: min(v, 3)),
    ('abs', 'ABS({e})', abs),
    ('if', 'IF(V(a)>0, {e}, 0)', lambda v: v),
    ('exp', 'EXP({e})', math.exp),
    ('sqrt', 'SQRT(ABS({e}))', lambda v: math.sqrt(abs(v))),
    ('nested', 'LIMIT(MAX({e},-3),-2*V(a,b)*Gain-3,3)', lambda v: clamp(v, -3, 3)),
]

# The source forms: the line of source number n driving node o<n> with the
# expression; 1 Ohm from each o<n> to ground makes the voltage the value.
SOURCES = {
    'bv': 'B{n} o{n} 0 V={e}',
    'bi': 'B{n} 0 o{n} I={e}',
    'e': 'E{n} o{n} 0 VALUE={{{e}}}',
    'g': 'G{n} 0 o{n} VALUE={{{e}}}',
}


def table(g):
    """Every combination for Gain g: (description, expression, value). A
    branch current starts Newton at 0, where x^g with g below 1 has no
    finite slope (the plain power: "**" and PWR take the magnitude, whose
    slope there is 0), so that combination is left out."""
    rows = []
    for call, call_text, call_value in CALLS:
        for form, form_text, form_value in FORMS:
            for operand, operand_text, x in OPERANDS:
                if form == 'pow' and operand.startswith('i') and g < 1:
                    continue
                expression = call_text.format(e=form_text.format(x=operand_text))
                rows.append(('%s %s %s: %s' % (call, form, operand, expression), expression,
                             call_value(form_value(x, g))))
    return rows


def neutral_netlist(source, gain, options):
    lines = ['Neutral operands of behavioural sources, %s, Gain = %s, %s' % (source, gain, options),
             '.param Gain = %s' % gain,
             'V1 a 0 %g' % VA, 'V2 b 0 %g' % VB,
             'I1 0 c %g' % IC, 'Vc c 0 0', 'I2 0 d %g' % ID, 'Vd d 0 0']
    for n, (_, expression, _) in enumerate(table(float(gain))):
        lines.append(SOURCES[source].format(n=n, e=expression))
        lines.append('R{n} o{n} 0 1'.format(n=n))
    lines += ['.options ' + options, '.op', '.end']
    return netlist_text('neutral', '\n'.join(lines) + '\n')


def neutral_check(gain):
    rows = table(float(gain))

    def check(plots):
        plot = only_plot(plots, 'operating point')
        wrong = []
        for n, (what, _, expected) in enumerate(rows):
            got = column(plot, 'o%d' % n)[0]
            try:
                check_close(what, got, expected, 1e-9, 1e-15)
            except AssertionError as e:
                wrong.append(str(e))
        if wrong:
            raise AssertionError('%d of %d sources wrong:\n%s' % (len(wrong), len(rows), '\n'.join(wrong[:40])))
    return check


CASES = {}
for source in SOURCES:
    for gain in ('1', '1.0', '2', '0.5'):
        for options in ('conv=0', 'conv=3', 'conv=5', 'optimise=0'):
            name = 'neutral_%s_gain%s_%s' % (source, gain.replace('.', 'p'), options.replace('=', ''))
            CASES[name] = Case(neutral_netlist(source, gain, options), check=neutral_check(gain))


def check_macro(plots):
    """0.25 V between the inputs, times Gain 1, within the rails' limits
    (-5.5 V and 4.5 V from the inverting input): 0.25 A into 1 Ohm."""
    plot = only_plot(plots, 'operating point')
    check_close('v(out)', column(plot, 'out')[0], 0.25, 1e-9)
    check_close('v(out2)', column(plot, 'out2')[0], 0.5, 1e-9)


# The vendor op-amp macro model of the report: a transconductance stage whose
# gain parameter is 1, limited by the supply rails; once it drove no current.
MACRO = '''Op-amp macro model with a gain of 1
.subckt stage VIN+ VIN- VP+ VP- IOUT+ IOUT- params: Gain=1
G1 IOUT+ IOUT- VALUE={LIMIT(Gain*V(VIN+,VIN-),V(VP-,VIN-),V(VP+,VIN-))}
.ends
V1 inp 0 0.75
V2 inn 0 0.5
Vp vp 0 5
Vn vn 0 -5
X1 inp inn vp vn 0 out stage
R1 out 0 1
X2 inp inn vp vn 0 out2 stage params: Gain=2
R2 out2 0 1
.op
.end
'''
CASES['opamp_macro_unit_gain'] = Case(netlist_text('macro', MACRO), check=check_macro)


LONG_SUM = 4000


def long_sum(folder):
    """A B source summing the voltages of 4000 nodes, each 1 mV."""
    lines = ['A sum of %d node voltages' % LONG_SUM]
    for i in range(LONG_SUM):
        lines += ['I%d 0 n%d 1m' % (i, i), 'R%d n%d 0 1' % (i, i)]
    lines += ['B1 sum 0 V=' + '+'.join('v(n%d)' % i for i in range(LONG_SUM)), 'Rsum sum 0 1', '.op', '.end']
    return netlist_text('long_sum', '\n'.join(lines) + '\n')(folder)


def check_long_sum(plots):
    plot = only_plot(plots, 'operating point')
    check_close('v(sum)', column(plot, 'sum')[0], LONG_SUM * 1e-3, 1e-9)


# Its derivatives once took memory (and time) growing as the square of the
# terms: some 5 GB here. They now take a few MB (a few hundred under the
# address sanitizer).
CASES['long_sum_of_voltages'] = Case(long_sum, check=check_long_sum, max_memory=600 << 20,
                                      environment=small_sanitizer_quarantine)


# Refused with a message that names what is wrong (exit 1): a node that only
# a source's expression reads (once a singular matrix blamed on the source's
# own branch), and text after a complete expression (once dropped: with
# '.options disableTernaryConditional' a '?' is no operator, and the source
# gave the comparison's value).
REFUSED = {
    'unconnected_control_node': ('B1 o 0 V=v(a)+v(nosuch)\nR2 o 0 1k\n',
                                 "Instance 'B1': node 'nosuch' that the expression reads is not connected to any "
                                 "device"),
    'unconnected_control_node_e': ('E1 o 0 VALUE={2*v(nosuch,a)}\nR2 o 0 1k\n',
                                   "node 'nosuch' that the expression reads is not connected to any device"),
    'ternary_disabled_spaced': ('.options disableTernaryConditional\nB1 o 0 V=v(a)>0.3 ? 1 : 0\nR2 o 0 1k\n',
                                "(5): B1 o 0 V=v(a)>0.3 ? 1 : 0\n*** ERROR *** Syntax error in expression. Text not "
                                "understood: '? 1 : 0' ('?' and ':' are not operators with '.options "
                                "disableTernaryConditional')"),
    'ternary_disabled_packed': ('.options disableTernaryConditional\nB1 o 0 V=v(a)>0.3?1:0\nR2 o 0 1k\n',
                                "Text not understood: '?1:0'"),
    'text_after_expression': ('B1 o 0 V=v(a) 5\nR2 o 0 1k\n',
                              "(4): B1 o 0 V=v(a) 5\n*** ERROR *** Syntax error in expression. Text not "
                              "understood: '5'"),
}
for name, (lines, message) in REFUSED.items():
    CASES[name] = Case(netlist_text(name, 'Refused behavioural source\nV1 a 0 0.5\nR1 a 0 1k\n' + lines
                                    + '.op\n.end\n'),
                       exit_code=1, message=message, data_file=None, list_file=None)


def check_ternary_name(plots):
    """With the option, a?b is a parameter's name: 2 + 0.5 V."""
    plot = only_plot(plots, 'operating point')
    check_close('v(o)', column(plot, 'o')[0], 2.5, 1e-9)


CASES['ternary_disabled_name'] = Case(
    netlist_text('ternary_name', 'A name with a question mark\n.options disableTernaryConditional\n.param a?b=2\n'
                 'V1 x 0 0.5\nB1 o 0 V=a?b+v(x)\nR1 o 0 1\n.op\n.end\n'),
    check=check_ternary_name)
