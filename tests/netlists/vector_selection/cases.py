"""End-to-end cases of the choice of the vectors a result group holds: the
currents a device marks ACI (the reverse-recovery diode plug-in's) are left
out of an AC analysis's wildcard keeps unless all-ACI is asked for, by either
option or the .KEEP switch, while a transient keeps them; and the current of
a controlling input, which is always zero, is derived from the zero vector
instead of being written at every point."""
import os

from netlist_checks import Case, check_close, column, only_plot

DIODE_AC = '''A 1k resistor into the reverse-recovery diode, in AC about its bias point
V1 in 0 dc 1 ac 1
R1 in a 1k
D1 a 0 drr
.model drr srdio is=1e-14
%s
%s
.end
'''


def diode_netlist(analysis, extra):
    def write(folder):
        path = os.path.join(folder, 'diode.cir')
        with open(path, 'w') as f:
            f.write(DIODE_AC % (analysis, extra))
        return path
    return write


def check_diode_currents(word, kept):
    def check(plots):
        plot = only_plot(plots, word)
        column(plot, 'a')  # the node voltages stay in every form
        for name in ('d1#p', 'd1#n'):
            if (name in plot['variables']) != kept:
                raise AssertionError('%s %s among %s' % (name, 'missing' if kept else 'written',
                                                         plot['variables']))
    return check


VCVS = '''A voltage-controlled source doubling a divider's voltage
V1 in 0 3
R1 in c 1k
R2 c 0 2k
E1 out 0 c 0 2
RL out 0 1k
.op
.end
'''


def vcvs_netlist(folder):
    path = os.path.join(folder, 'vcvs.cir')
    with open(path, 'w') as f:
        f.write(VCVS)
    return path


def check_zero_control_currents(plots):
    """The controlling input draws no current: E1#cp and E1#cn read 0, and
    they are derived vectors: the data file lists the stored vectors first,
    then the derived ones (RL#p, the negation of the stored RL#n, among
    them), and the control currents stand among the derived."""
    plot = only_plot(plots, 'operating point')
    check_close('v(out)', column(plot, 'out')[0], 4.0, 1e-9)
    check_close('rl#p', column(plot, 'rl#p')[0], 4e-3, 1e-9)
    variables = plot['variables']
    for name in ('e1#cp', 'e1#cn'):
        check_close(name, column(plot, name)[0], 0.0, 0.0, 0.0)
        if variables.index(name) < variables.index('rl#p'):
            raise AssertionError('%s is written as data: %s' % (name, variables))


CASES = {
    'aci_currents_left_out_of_ac': Case(diode_netlist('.ac dec 2 1k 100k', ''),
                                        check=check_diode_currents('ac', False)),
    'aci_currents_kept_with_option_allaci': Case(diode_netlist('.ac dec 2 1k 100k', '.options allaci'),
                                                 check=check_diode_currents('ac', True)),
    'aci_currents_kept_with_option_keepallaci': Case(diode_netlist('.ac dec 2 1k 100k', '.options KeepAllAci'),
                                                     check=check_diode_currents('ac', True)),
    'aci_currents_kept_with_keep_switch': Case(diode_netlist('.ac dec 2 1k 100k', '.keep /allaci *'),
                                               check=check_diode_currents('ac', True)),
    'aci_currents_kept_in_transient': Case(diode_netlist('.tran 1u 10u', ''),
                                           check=check_diode_currents('transient', True)),
    'zero_control_currents_derived': Case(vcvs_netlist, check=check_zero_control_currents),
}
