"""End-to-end cases of the bipolar transistor against the Gummel-Poon closed
forms: collector current and gain with default parameters, the Early effect on
an output curve, a current mirror's ratio, a common-emitter amplifier's gain,
the charge-control delay of a switched inverter, and shot noise; and a base
resistance stepped up from zero, which the run refuses."""
import math
import os

from netlist_checks import Case, check_close, check_dumped_ground_rows, column, only_plot

VT = 8.61708691805813e-05 * 300.15
GMIN = 1e-12
CHARGE = 1.6021918e-19
BOLTZMANN = 1.3806226e-23
ROOM = 300.15


def currents(vbe, vce, is_=1e-16, bf=100.0, br=1.0, vaf=0.0, area=1.0, vt=VT):
    """Collector and base currents of the Gummel-Poon model without knee
    currents or recombination, with gmin across both junctions."""
    vbc = vbe - vce
    cbe = is_ * math.expm1(vbe / vt) + GMIN * vbe
    cbc = is_ * math.expm1(vbc / vt) + GMIN * vbc
    qb = 1 / (1 - vbc / vaf) if vaf else 1.0
    ic = (cbe - cbc) / qb - cbc / br
    ib = cbe / bf + cbc / br
    return area * ic, area * ib


def solve(f, lo, hi):
    """The root of an increasing f between lo and hi, by bisection."""
    for _ in range(200):
        mid = (lo + hi) / 2
        if f(mid) > 0:
            hi = mid
        else:
            lo = mid
    return (lo + hi) / 2


def check_output(plots):
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vc', 'v-sweep')
    total = column(plot, 'vc#p', 'i(vc)')
    early = column(plot, 'vm#p', 'i(vm)')
    base = column(plot, 'vb#p', 'i(vb)')
    # "IC", read back by name, is the collector current (not the set-only
    # "ic" of the initial conditions).
    read_ic1, read_ic2, beta = column(plot, 'q1#ic'), column(plot, 'q2#ic'), column(plot, 'q1#betadc')
    # The collector terminal currents are the same quantities as "IC": each
    # of the two vectors of one quantity carries its values.
    terminal1, terminal2 = column(plot, 'q1#c'), column(plot, 'q2#c')
    for t1, t2, r1, r2 in zip(terminal1, terminal2, read_ic1, read_ic2):
        check_close('collector terminal current of the default model', t1, r1, 1e-12)
        check_close('collector terminal current of the Early model', t2, r2, 1e-12)
    for vce, it, i2, ibt, r1, r2, b1 in zip(sweep, total, early, base, read_ic1, read_ic2, beta):
        ic1, ib1 = currents(0.65, vce)
        ic2, ib2 = currents(0.65, vce, vaf=50)
        check_close('early collector current at vce %g' % vce, i2, ic2, 1e-6)
        check_close('default collector current at vce %g' % vce, -it - i2, ic1, 1e-6)
        check_close('base current at vce %g' % vce, -ibt, ib1 + ib2, 1e-6)
        check_close('"IC" of the default model at vce %g' % vce, r1, ic1, 1e-6)
        check_close('"IC" of the Early model at vce %g' % vce, r2, ic2, 1e-6)
        check_close('"BetaDc" at vce %g' % vce, b1, ic1 / ib1, 1e-6)
    # In forward activity the default model is IS exp(vbe/vt) with gain BF.
    ic, ib = currents(0.65, 5)
    check_close('IS exp(vbe/vt)', ic, 1e-16 * math.exp(0.65 / VT), 1e-5)
    check_close('BF', ic / ib, 100, 1e-4)


def check_knee_recombination(plots):
    """A model with a forward knee current and base-emitter recombination
    against one without them: the knee divides the transported current by
    qb = (1 + sqrt(1 + 4 cbe / IKF)) / 2 and the recombination current
    ISE (e^(vbe/NE vt) - 1) joins the base current."""
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vb', 'v-sweep')
    total = column(plot, 'vc#p', 'i(vc)')
    plain = column(plot, 'vm#p', 'i(vm)')
    base = column(plot, 'vb#p', 'i(vb)')
    for vbe, it, i2, ibt in zip(sweep, total, plain, base):
        vbc = vbe - 2
        cbe = 1e-16 * math.expm1(vbe / VT) + GMIN * vbe
        cbc = 1e-16 * math.expm1(vbc / VT) + GMIN * vbc
        qb = (1 + math.sqrt(1 + 4 * cbe / 5e-3)) / 2
        ic_knee = (cbe - cbc) / qb - cbc
        ib_knee = cbe / 100 + cbc + 1e-14 * math.expm1(vbe / (2 * VT))
        ic_plain, ib_plain = currents(vbe, 2)
        check_close('collector current with the knee at vbe %g' % vbe, -it - i2, ic_knee, 1e-6)
        check_close('collector current without the knee at vbe %g' % vbe, i2, ic_plain, 1e-6)
        check_close('base currents at vbe %g' % vbe, -ibt, ib_knee + ib_plain, 1e-6)
    # At the top of the sweep the knee holds the collector current well below IS e^(vbe/vt).
    check_close('knee effect at 0.9 V', (-total[-1] - plain[-1]) / plain[-1], 1 / qb, 1e-6)


def check_mirror(plots):
    plot = only_plot(plots, 'operating point')
    vd = column(plot, 'd', 'v(d)')[0]
    iout = -column(plot, 'vout#p', 'i(vout)')[0]
    model = dict(is_=1e-15, bf=80, vaf=60)
    # The reference current feeds the diode-connected collector and both bases.
    vbe = solve(lambda v: sum(currents(v, v, **model)) + currents(v, 3, area=2, **model)[1] - 1e-3, 0.3, 1.0)
    check_close('v(d)', vd, vbe, 1e-6)
    check_close('output current', iout, currents(vbe, 3, area=2, **model)[0], 1e-6)
    ratio = currents(vbe, 3, area=2, **model)[0] / 1e-3
    check_close('mirror ratio', iout / 1e-3, ratio, 1e-6)


def check_ce_gain(plots):
    plot = only_plot(plots, 'ac analysis')
    vc = column(plot, 'c', 'v(c)')
    model = dict(is_=1e-15, bf=150, vaf=80)
    # Operating point: vcc - rc ic(vce) = vce.
    vce = solve(lambda v: v - (10 - 5e3 * currents(0.68, v, **model)[0]), 0.0, 10.0)
    h = 1e-6
    gm = (currents(0.68 + h, vce, **model)[0] - currents(0.68 - h, vce, **model)[0]) / (2 * h)
    go = (currents(0.68, vce + h, **model)[0] - currents(0.68, vce - h, **model)[0]) / (2 * h)
    gain = -gm / (1 / 5e3 + go)
    for v in vc:
        check_close('gain', v.real, gain, 1e-5)
        check_close('phase', v.imag, 0.0, 0.0, 1e-9)


def check_inverter(plots):
    plot = only_plot(plots, 'transient')
    times = column(plot, 'time')
    vc = column(plot, 'c', 'v(c)')
    # Charge control: ib = cbe/bf + tf dcbe/dt, so the collector current
    # rises as bf ib (1 - exp(-t / (bf tf))) and the output falls from 5 V
    # towards 4 V, crossing 4.5 V after bf tf ln 2.
    tau = 100 * 1e-9
    for t, v in zip(times, vc):
        expected = 5 - 1e3 * 1e-3 * (1 - math.exp(-t / tau))
        check_close('v(c) at %g s' % t, v, expected, 0.0, 2e-3)
    crossing = None
    for i in range(1, len(vc)):
        if vc[i - 1] > 4.5 >= vc[i]:
            crossing = times[i - 1] + (vc[i - 1] - 4.5) / (vc[i - 1] - vc[i]) * (times[i] - times[i - 1])
            break
    if crossing is None:
        raise AssertionError('the output does not cross 4.5 V')
    check_close('delay to half the swing', crossing, tau * math.log(2), 5e-3)
    # Multiplier 2 doubles every current and charge of the device, which twice
    # the drive into half the load matches: the two outputs are the same.
    for t, single, double in zip(times, column(plot, 'c2', 'v(c2)'), column(plot, 'c3', 'v(c3)')):
        check_close('v(c3) of multiplier 2 at %g s' % t, double, single, 1e-9, 1e-9)
    # The junction capacitances hold the output up: it falls later than the
    # charge-control one, yet past half the swing, towards 4 V.
    for t, plain, loaded in zip(times, vc, column(plot, 'c2', 'v(c2)')):
        if t > 0:
            check_close('v(c2) above v(c) at %g s' % t, max(loaded, plain), loaded, 0.0, 0.0)
    check_close('v(c2) at the end, between 4 V and half the swing', column(plot, 'c2', 'v(c2)')[-1], 4.25, 0.0, 0.25)
    # The emitter on a 0 V source instead of ground, and the collector
    # capacitance split by XCJC between the base nodes (one node without base
    # resistance), leave the output of the pair's first inverter as it was.
    for name in ('c4', 'c5'):
        for t, reference, copy in zip(times, column(plot, 'c2', 'v(c2)'), column(plot, name, 'v(%s)' % name)):
            check_close('v(%s) at %g s' % (name, t), copy, reference, 1e-6, 1e-9)


def check_noise(plots):
    plot = only_plot(plots, 'noise spectral')
    model = dict(is_=1e-15, bf=100)
    rs, rb, rc = 2e4, 200.0, 5e3
    # Base through 20k and rb: 0.75 - (20k + rb) ib(vbe) = vbe; collector at
    # 10 - 5k ic.
    vbe = solve(lambda v: v - (0.75 - (rs + rb) * currents(v, 5, **model)[1]), 0.3, 0.75)
    vce = solve(lambda v: v - (10 - rc * currents(vbe, v, **model)[0]), 0.0, 10.0)
    ic, ib = currents(vbe, vce, **model)
    h = 1e-6
    gm = (currents(vbe + h, vce, **model)[0] - currents(vbe - h, vce, **model)[0]) / (2 * h)
    rpi = 2 * h / (currents(vbe + h, vce, **model)[1] - currents(vbe - h, vce, **model)[1])
    # A noise current into the internal base gives vbe over rpi || (rs + rb);
    # one across rb gives the share rb rpi / (rs + rb + rpi) of its voltage.
    base_to_output = rpi * (rs + rb) / (rpi + rs + rb) * gm * rc
    thermal_rb = math.sqrt(4 * BOLTZMANN * ROOM / rb) * rb * rpi / (rs + rb + rpi) * gm * rc
    outputs = zip(column(plot, 'q1#ic'), column(plot, 'q1#ib'), column(plot, 'q1#rb'), column(plot, 'rc#therm'))
    for shot_c, shot_b, thermal_b, thermal_c in outputs:
        check_close('collector shot noise', shot_c, math.sqrt(2 * CHARGE * ic) * rc, 1e-4)
        check_close('base shot noise', shot_b, math.sqrt(2 * CHARGE * ib) * base_to_output, 1e-4)
        check_close('base resistance thermal noise', thermal_b, thermal_rb, 1e-4)
        check_close('load thermal noise', thermal_c, math.sqrt(4 * BOLTZMANN * ROOM / rc) * rc, 1e-4)


def check_temperature(plots):
    plot = only_plot(plots, 'operating point')
    t, tn = 373.15, 300.15
    vt = 8.61708691805813e-05 * t
    # IS(T) = IS (T/Tn)^xti exp((T/Tn - 1) eg / vt), BF(T) = BF (T/Tn)^xtb.
    is_t = 1e-16 * (t / tn) ** 3 * math.exp((t / tn - 1) * 1.11 / vt)
    bf_t = 100 * (t / tn) ** 1.5
    ic, ib = currents(0.55, 3, is_=is_t, bf=bf_t, br=(t / tn) ** 1.5, vt=vt)
    check_close('collector current at 100 C', -column(plot, 'vc#p', 'i(vc)')[0], ic, 1e-6)
    check_close('base current at 100 C', -column(plot, 'vb#p', 'i(vb)')[0], ib, 1e-6)


def check_lateral(plots):
    plot = only_plot(plots, 'operating point')
    # pnp polarity: vbe = 0.6, vbc = -2.4 in device terms; the substrate
    # junction from the p substrate (0 V) to the n base (-0.6 V) conducts.
    ic, ib = currents(0.6, 3, is_=1e-16, bf=50)
    isub = 1e-17 * math.expm1(0.6 / VT) + GMIN * 0.6
    check_close('collector current', column(plot, 'vc#p', 'i(vc)')[0], ic, 1e-6)
    check_close('substrate current', column(plot, 'vs#p', 'i(vs)')[0], -isub, 1e-6)
    check_close('base current', column(plot, 'vb#p', 'i(vb)')[0], ib + isub, 1e-6)


def check_excess_phase(plots):
    plot = only_plot(plots, 'ac analysis')
    frequencies = column(plot, 'frequency')
    collector = column(plot, 'vc#p', 'i(vc)')
    h = 1e-6
    gm = (currents(0.65 + h, 3)[0] - currents(0.65 - h, 3)[0]) / (2 * h)
    gmr = (currents(0.65, 3 - h)[0] - currents(0.65, 3 + h)[0]) / (2 * h)
    td = 1e-9 * 30 * math.pi / 180
    for f, i in zip(frequencies, collector):
        f = f.real
        w = 2 * math.pi * f
        # The source's current is minus the collector current of a unit vbe
        # (vbc moves with it through gmr, which carries no phase).
        expected = -(gm * complex(math.cos(w * td), -math.sin(w * td)) + gmr)
        check_close('collector current at %g Hz, real' % f, i.real, expected.real, 1e-6, 1e-6 * gm)
        check_close('collector current at %g Hz, imaginary' % f, i.imag, expected.imag, 1e-6, 1e-6 * gm)


def depletion_capacitance(v, cj, vj=0.75, mj=0.33, fc=0.5):
    """A junction's depletion capacitance at v, continued linearly above fc vj."""
    if v < fc * vj:
        return cj * (1 - v / vj) ** -mj
    return cj / (1 - fc) ** (1 + mj) * (1 - fc * (1 + mj) + mj * v / vj)


def check_charges_ac(plots):
    plot = only_plot(plots, 'ac analysis')
    vbe, vce, h = 0.65, 3.0, 1e-6
    # Conductances of a unit base voltage at a fixed collector voltage (vbc
    # moves with vbe).
    gm = (currents(vbe + h, vce)[0] - currents(vbe - h, vce)[0]) / (2 * h)
    gbase = (currents(vbe + h, vce)[1] - currents(vbe - h, vce)[1]) / (2 * h)
    # The emitter charge is tf times the junction current plus the depletion
    # charge; the collector's two halves both face the base, so they add.
    gbe = 1e-16 / VT * math.exp(vbe / VT) + GMIN
    cbe = 1e-9 * gbe + depletion_capacitance(vbe, 1e-12)
    cbc = depletion_capacitance(vbe - vce, 2e-12)
    for f, ib, ic in zip(column(plot, 'frequency'), column(plot, 'vb#p', 'i(vb)'), column(plot, 'vc#p', 'i(vc)')):
        w = 2 * math.pi * f.real
        # The sources' currents are minus those into the base and collector.
        base = -complex(gbase, w * (cbe + cbc))
        collector = -complex(gm, -w * cbc)
        check_close('base current at %g Hz, real' % f.real, ib.real, base.real, 1e-6)
        check_close('base current at %g Hz, imaginary' % f.real, ib.imag, base.imag, 1e-6)
        check_close('collector current at %g Hz, real' % f.real, ic.real, collector.real, 1e-6)
        check_close('collector current at %g Hz, imaginary' % f.real, ic.imag, collector.imag, 1e-6)


def check_substrate_multiplier(plots):
    plot = only_plot(plots, 'operating point')
    # vbe = 0.65, vbc = 0.15 for all three; Q3's substrate (0 V) faces its
    # collector (-0.5 V), so its substrate junction conducts at 0.5 V.
    ic, _ = currents(0.65, 0.5)
    isub = 1e-15 * math.expm1(0.5 / VT) + GMIN * 0.5
    check_close('collector current of multiplier 1', -column(plot, 'vc1#p', 'i(vc1)')[0], ic, 1e-6)
    check_close('collector current of multiplier 2', -column(plot, 'vc2#p', 'i(vc2)')[0], 2 * ic, 1e-6)
    check_close('substrate current', -column(plot, 'vs#p', 'i(vs)')[0], isub, 1e-6)
    check_close('collector current beside the substrate junction', -column(plot, 'vc3#p', 'i(vc3)')[0],
                ic - isub, 1e-6)
    check_close('terminal current "q3#s"', column(plot, 'q3#s')[0], isub, 1e-6)
    check_close('terminal current "q2#c"', column(plot, 'q2#c')[0], 2 * ic, 1e-6)


def check_substrate_ramp(plots):
    plot = only_plot(plots, 'transient')
    # Q1's substrate falls by 2 V in 1 us against a collector held at 3 V;
    # Q2's rises by 2 V against a base held at 0.7 V. With MJS=0 each charge
    # is CJS times the junction voltage, which the ramps move linearly, so
    # every step after the operating point integrates it exactly.
    for t, i1, i2 in zip(column(plot, 'time'), column(plot, 'vs1#p', 'i(vs1)'), column(plot, 'vs2#p', 'i(vs2)')):
        if t > 0:
            check_close('vertical substrate current at %g s' % t, -i1, 1e-12 * -2e6, 1e-9)
            check_close('lateral substrate current at %g s' % t, -i2, 2e-12 * 2e6, 1e-9)


def check_ground_row_dumped(folder, _):
    """The dumped ground row of a transistor with its emitter grounded holds
    minus the sum of the node rows, internal ones included (the supply's
    branch row "VCC#p" holds its voltage); beyond the 20 uA of the base
    source, it carries the transistor's own currents."""
    def node_rows(n, rows):
        nodes = [value for name, value in rows.items() if name not in ('0', 'VCC#p')]
        if len(nodes) != 5:
            raise AssertionError('iteration %d: node rows %s, expected vcc, b, c and two internal' % (n, sorted(rows)))
        return nodes
    check_dumped_ground_rows(os.path.join(folder, 'matrix.txt'), node_rows, 1e-3)


def check_base_resistor(plots):
    # Node voltages come from the last solve; terminal currents from the last
    # load, one Newton step behind them, so they hold to the convergence
    # tolerance (reltol 1e-3) only.
    plot = only_plot(plots, 'dc transfer')
    sweep = column(plot, 'vin', 'v-sweep')
    vb1, ib1, ic1 = column(plot, 'b1'), column(plot, 'q1#b'), column(plot, 'q1#c')
    vb2, vc2, ic2 = column(plot, 'b2'), column(plot, 'c2'), column(plot, 'q2#c')
    for vin, b1, i_b1, i_c1, b2, c2, i_c2 in zip(sweep, vb1, ib1, ic1, vb2, vc2, ic2):
        # Q1: the base current through 10k meets the junction's.
        vbe1 = solve(lambda v: currents(v, 5)[1] - (vin - v) / 10e3, -1, 1.5)
        check_close('Q1 base at vin %g' % vin, b1, vbe1, 1e-6, 1e-9)
        check_close('Q1 base current at vin %g' % vin, i_b1, currents(vbe1, 5)[1], 2e-3, 1e-12)
        check_close('Q1 collector current at vin %g' % vin, i_c1, currents(vbe1, 5)[0], 2e-3, 1e-12)

        # Q2: for a base voltage the collector settles where its current meets
        # the 1k load's; the base voltage where the base current meets the 2k's.
        def collector(vbe):
            return solve(lambda vc: currents(vbe, vc)[0] - (5 - vc) / 1e3, -1, 6)

        vbe2 = solve(lambda v: currents(v, collector(v))[1] - (vin - v) / 2e3, -1, 1.5)
        vce2 = collector(vbe2)
        check_close('Q2 base at vin %g' % vin, b2, vbe2, 1e-6, 1e-9)
        check_close('Q2 collector at vin %g' % vin, c2, vce2, 1e-6, 1e-9)
        check_close('Q2 collector current at vin %g' % vin, i_c2, (5 - vce2) / 1e3, 2e-3, 1e-12)
    # The last points put Q2 in saturation: its collector sits below its base.
    if not vc2[-1] < vb2[-1]:
        raise AssertionError('Q2 is not saturated at vin 10: v(c2) %g, v(b2) %g' % (vc2[-1], vb2[-1]))


def check_junction_rc(node, tau):
    """A junction charge of constant capacitance charged through 1k by a ramp
    from 0 to -2 V over 1 ns: the node follows the ramp's RC response with
    time constant tau. Past the ramp's corner (from 1.5 ns) the steps are
    those the charge's error estimate allows, which keep the node within
    5 mV; without the estimate the steps double and it strays by over 20 mV."""
    def expected(t):
        if t <= 1e-9:
            return -2e9 * (t + tau * math.expm1(-t / tau))
        return -2 + (expected(1e-9) + 2) * math.exp(-(t - 1e-9) / tau)

    def check(plots):
        plot = only_plot(plots, 'transient')
        for t, v in zip(column(plot, 'time'), column(plot, node, 'v(%s)' % node)):
            if t >= 1.5e-9:
                check_close('v(%s) at %g s' % (node, t), v, expected(t), 0.0, 5e-3)
    return check


CASES = {
    'bjt_output_dc': Case('bjt_output_dc.cir', check=check_output),
    'bjt_base_resistor_dc': Case('bjt_base_resistor_dc.cir', check=check_base_resistor),
    'bjt_knee_recombination_dc': Case('bjt_knee_recombination_dc.cir', check=check_knee_recombination),
    'bjt_mirror_op': Case('bjt_mirror_op.cir', check=check_mirror),
    'bjt_ce_ac': Case('bjt_ce_ac.cir', check=check_ce_gain),
    'bjt_inverter_tran': Case('bjt_inverter_tran.cir', check=check_inverter),
    'bjt_noise': Case('bjt_noise.cir', check=check_noise),
    'bjt_temperature_op': Case('bjt_temperature_op.cir', check=check_temperature),
    'bjt_lateral_op': Case('bjt_lateral_op.cir', check=check_lateral),
    'bjt_excess_phase_ac': Case('bjt_excess_phase_ac.cir', check=check_excess_phase),
    'bjt_charges_ac': Case('bjt_charges_ac.cir', check=check_charges_ac),
    'bjt_substrate_multiplier_op': Case('bjt_substrate_multiplier_op.cir', check=check_substrate_multiplier),
    'bjt_matrix_dump_op': Case('bjt_matrix_dump_op.cir', folder_check=check_ground_row_dumped),
    'bjt_substrate_ramp_tran': Case('bjt_substrate_ramp_tran.cir', check=check_substrate_ramp),
    'bjt_substrate_rc_tran': Case('bjt_substrate_rc_tran.cir', check=check_junction_rc('s', 1e-9)),
    'bjt_lateral_substrate_rc_tran': Case('bjt_lateral_substrate_rc_tran.cir', check=check_junction_rc('s', 2e-9)),
    'bjt_extrinsic_rc_tran': Case('bjt_extrinsic_rc_tran.cir', check=check_junction_rc('b', 1e-9)),
    'bjt_base_resistance_steps_dc': Case('bjt_base_resistance_steps_dc.cir', exit_code=1,
                                         message="Instance 'Q1': a step of this run changes whether 'RB==0' holds"),
}
