"""End-to-end cases of mixed-signal netlists as a new user writes them: a
gate on analogue nodes whose implicit bridges have no models (the run fails
and says so on the gate's line); vector, state and family texts in double
quotes, as netlists written for other simulators give them, each beside the
same netlist without quotes; a logic block whose quoted definition goes on
over continuation lines; the device check after a plain run; and a
digital-to-analogue bridge whose levels lie beyond its knees."""
from netlist_checks import Case, analogue_plot, check_close, column, netlist_text, written

HIGH = 5.0

# ---- implicit bridges without models

INVERTER = '''A gate straight on analogue nodes, with no bridge models
V1 in 0 5
A2 in out inv
R1 out 0 1k
.model inv d_inverter
.op
.end
'''

GROUNDED = '''A gate with an input tied to ground, with no bridge models
A1 [0 b] q nand
A2 q b inv
R1 q 0 1k
.model nand d_nand
.model inv d_inverter
.op
.end
'''


def messages_in_list(*texts):
    def check(text):
        for wanted in texts:
            if wanted not in text:
                raise AssertionError('the list file lacks %r' % wanted)
    return check


# ---- quoted string parameters

VECTORS = '''* time a
0    0
1u   1
'''

STATES = '''* a one-bit toggle on rising clock edges while en is 1
0 0s 1 -> 1
     0 -> 0
1 1s 1 -> 0
     0 -> 1
'''


def with_file(name, text, netlist):
    """A Case netlist that writes the file it reads beside it first."""
    def write(folder):
        written(name, text)(folder)
        return netlist(folder)
    return write


def source_netlist(quote):
    return with_file('vec.txt', VECTORS, netlist_text('source', '''A vector file through a bridge into a resistor
A1 [a] vec
A2 a drv dac
R1 drv 0 1k
.model vec d_source input_file=%svec.txt%s out_res=0
.model dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6 input_load=0
+ t_rise=1n t_fall=1n
.tran 50n 2u
.end
''' % (quote, quote)))


def state_netlist(quote):
    return with_file('toggle.in', STATES, netlist_text('state', '''A state machine toggling on each clock edge, through a bridge into a resistor
A1 clk pulse
A2 en high
A3 [en] clk NULL [q] toggle
A4 q v dac
R1 v 0 1k
.model pulse d_pulse delay=0.5u period=1u duty=0.5 out_res=0
.model high d_pullup
.model toggle d_state state_file=%stoggle.in%s clk_delay=10n
.model dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6 input_load=0
+ t_rise=1n t_fall=1n
.tran 50n 3.2u
.end
''' % (quote, quote)))


def family_netlist(quote):
    """A buffer of family HC on analogue nodes: its implicit bridges are the
    netlist's HC_adc and HC_dac only when the family is read as HC."""
    return netlist_text('family', '''A buffer of a quoted family between analogue nodes
V1 in 0 5
A1 in q buf
R1 q 0 1k
.model buf d_buffer family=%sHC%s
.model HC_adc adc_bridge in_low=1 in_high=2
.model HC_dac dac_bridge out_low=0 out_high=5 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6
.op
.end
''' % (quote, quote))


def final_level(node, level):
    def check(plots):
        plot = analogue_plot(plots, 'transient')
        check_close('v(%s) at the end' % node, column(plot, 'v(%s)' % node, node)[-1], level, 0.0, 1e-3)
    return check


def toggle_levels(plots):
    """Rising clock edges at 0.5, 1.5 and 2.5 us; the state changes 10 ns
    later: high from 0.51 to 1.51 us and from 2.51 us on."""
    plot = analogue_plot(plots, 'transient')
    times = column(plot, 'time')
    values = column(plot, 'v(v)', 'v')
    for at, level in ((0.3e-6, 0.0), (1.0e-6, HIGH), (2.0e-6, 0.0), (3.0e-6, HIGH)):
        n = min(range(len(times)), key=lambda k: abs(times[k] - at))
        check_close('v(v) at %g s' % times[n], values[n], level, 0.0, 1e-3)


def buffered_level(plots):
    plot = analogue_plot(plots, 'operating point')
    check_close('v(q)', column(plot, 'v(q)', 'q')[0], HIGH, 1e-3)


# ---- a quoted logic-block definition over continuation lines

# The counter: a register counting rising edges of in[4], driving out[0:3].
DEFINITION = ['port (delay=2n) q out[0:3];', 'edge (clock=in[4], delay=1n) cnt;', 'cnt = cnt + 1;', 'q = cnt;']


def counter_netlist(lines):
    """The definition's statements on physical lines of `lines` statements
    each: the first on the .model line, the rest on '+' lines."""
    parts, start = [], 0
    for count in lines:
        parts.append(' '.join(DEFINITION[start:start + count]))
        start += count
    model = '.model cnt d_logic_block def="' + '\n+ '.join(parts) + '"'
    splits = len(lines)
    return netlist_text('counter%d' % splits, '''A counter logic block whose definition is on %d lines
V1 clk 0 PULSE(0 1 5n 0.1n 0.1n 10n 20n)
A1 clk c adc
A2 [c c c c c] [q0 q1 q2 q3] cnt
A3 q0 a0 dac
A4 q1 a1 dac
R0 a0 0 1meg
R1 a1 0 1meg
.model adc adc_bridge in_low=0.5 in_high=0.5 rise_delay=1n fall_delay=1n
%s
.model dac dac_bridge out_low=0 out_high=1 g_pullup=1000 g_pulldown=1000 knee_high=-1 knee_low=6 t_rise=0.1n t_fall=0.1n
.tran 1n 100n
.end
''' % (splits, model))


def counted_edges(plots):
    """The clock rises through 0.5 V at 5.05 ns and every 20 ns; the bridge
    (1 ns), the register (1 ns) and the port (2 ns) follow: the two low bits
    show the count of edges, 2 ns after each change on the way."""
    plot = analogue_plot(plots, 'transient')
    times = column(plot, 'time')
    bits = [column(plot, 'v(a%d)' % i, 'a%d' % i) for i in range(2)]
    for at in (3e-9, 14e-9, 34e-9, 54e-9, 74e-9, 94e-9):
        count = sum(1 for k in range(5) if at > 5.05e-9 + k * 20e-9 + 4.2e-9)
        n = min(range(len(times)), key=lambda k: abs(times[k] - at))
        for i in range(2):
            check_close('bit %d at %g s' % (i, times[n]), bits[i][n], (count >> i) & 1, 0.0, 1e-3)


# ---- the device check after a run

CHECK_DEVICES = '''The device check after the operating point of a resistor
V1 a 0 1
R1 a 0 1k
.op
.post_process CheckDevices
.end
'''


# The code models' device names begin so.
CODE_MODEL_PREFIXES = ('d_', 'adc_', 'dac_', 'ad_', 'da_', 'cm_', 's_xfer')


def devices_checked(folder, output):
    """The check went through every device (the run ended normally) and
    found nothing wrong with a code model."""
    for line in output.splitlines():
        if line.startswith('***') and 'Device ' in line:
            device = line.split('Device ', 1)[1]
            if device.lower().startswith(CODE_MODEL_PREFIXES):
                raise AssertionError('the device check reports a code model: %s' % line)


# ---- a bridge that cannot reach its levels

UNREACHABLE = '''A 3 V bridge with the default knees, unloaded
A1 clk pulse
A2 clk out dac
R1 out 0 1g
.model pulse d_pulse delay=0.5u period=1u duty=0.5 out_res=0
.model dac dac_bridge out_low=0 out_high=3
.tran 50n 1u
.end
'''

CASES = {
    'mixed_user_bridge_models_missing_op': Case(
        netlist_text('gate', INVERTER), exit_code=1, data_file=None,
        message="gate.cir (3): A2 in out inv\n*** ERROR *** Cannot find definition for model 'HC_adc'\n"
                "    in the implicit bridge 'a$BRIDGE_1 in in#_in HC_adc' of node 'in'",
        list_check=messages_in_list("*** ERROR *** Cannot find definition for model 'HC_adc'",
                                    "*** ERROR *** Cannot find definition for model 'HC_dac'\n"
                                    "    in the implicit bridge 'a$BRIDGE_2 out#_out out HC_dac' of node 'out'")),
    'mixed_user_bridge_grounded_input_op': Case(
        netlist_text('grounded', GROUNDED), exit_code=1, data_file=None,
        message="grounded.cir (2): A1 [0 b] q nand\n*** ERROR *** Cannot find definition for model 'UNIV_adc'"),
    'mixed_user_quoted_source_tran': Case(source_netlist('"'), check=final_level('drv', HIGH)),
    'mixed_user_unquoted_source_tran': Case(source_netlist(''), check=final_level('drv', HIGH)),
    'mixed_user_quoted_state_tran': Case(state_netlist('"'), check=toggle_levels),
    'mixed_user_unquoted_state_tran': Case(state_netlist(''), check=toggle_levels),
    'mixed_user_quoted_family_op': Case(family_netlist('"'), check=buffered_level),
    'mixed_user_unquoted_family_op': Case(family_netlist(''), check=buffered_level),
    'mixed_user_logic_block_one_line_tran': Case(counter_netlist([4]), check=counted_edges),
    'mixed_user_logic_block_two_lines_tran': Case(counter_netlist([1, 3]), check=counted_edges),
    'mixed_user_logic_block_three_lines_tran': Case(counter_netlist([1, 2, 1]), check=counted_edges),
    'mixed_user_check_devices_op': Case(netlist_text('check', CHECK_DEVICES), data_file=None,
                                        folder_check=devices_checked),
    'mixed_user_dac_unreachable_level_tran': Case(
        netlist_text('dac', UNREACHABLE),
        list_check=messages_in_list("Model 'dac': out_high (3 V) is not above knee_high (3 V); the bridge cannot "
                                    "drive its output to out_high")),
}
