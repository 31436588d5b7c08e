"""End-to-end cases of the IGBT: the output characteristics of the default
model at two gate voltages, the collector current against the device's DC
equations solved here on their own (the base charge at which the
emitter-base voltage computed from it equals the junction voltage, the Rb
current equal to the emitter's recombination and collector currents, the
recombination current equal to the channel and multiplication currents)."""
import math

from netlist_checks import Case, check_close, column, only_plot

Q = 1.6021918e-19
EPS = 1.035943e-12
NI = 1.45e10
KQ = 8.61708691805813e-5
T = 300.15

# The default model, areas in cm^2 and widths in cm.
A, AGD, WB = 0.1, 0.05, 9e-3
KP, TAU, VT, THETA, KF = 0.38, 7.1e-6, 4.7, 0.02, 1.0
MUN, MUP, NB, JSNE, BVF, BVN = 1500.0, 450.0, 2e14, 6.5e-13, 1.0, 4.0
UT = T * KQ
DP, DN = MUP * UT, MUN * UT
DA = 2 * DP * DN / (DP + DN)
B = MUN / MUP
L = math.sqrt(TAU * DA)
QBI = math.sqrt(NB * 1.2 * Q * EPS) * A
BVCBO = BVF * 5.34e13 / NB ** 0.75


def currents(vgs, vds, veb, vae, vq):
    """The charge-constraint residual, the Rb current, the emitter's
    recombination plus collector current, and the recombination current less
    the drain-emitter current, for a positive base charge and VDS."""
    wbcj = math.sqrt(2 * EPS * (vds + 0.6) / (Q * NB))
    w = max(WB - wbcj, 0.05 * WB)
    qb = Q * A * w * NB
    cj = A * EPS / wbcj
    charge = vq * QBI
    lam = w / (2 * L)
    p0 = charge / (math.tanh(lam) * L * A * Q)
    mu_eff = MUN + MUP * charge / (charge + qb)
    sigma = p0 / math.sinh(w / L)
    g = math.sqrt(NB * NB + sigma * sigma)
    s = NB + sigma * math.tanh(lam)
    c = g * math.tanh(lam)
    if abs(c) <= abs(s) * 0.999:
        neff = g * lam / math.atanh(c / s)
    else:
        neff = g * lam * math.copysign(0.263143964224292, s * c)
    rb = w / (Q * A * mu_eff * neff)
    veb_dif = UT * math.log((NB + p0) * (1 / NB + p0 / NI ** 2)) - DA / MUN * math.log((NB + p0) / NB)
    veb_depl = 0.6 - (charge - QBI) ** 2 / (2 * Q * EPS * A * A * NB)
    veb_model = veb_dif if (veb_dif < veb_depl or charge > QBI) else veb_depl
    irb = vae / rb
    ibss = charge * charge / qb ** 2 * JSNE * A * 4 * NB * NB / NI ** 2 + charge / TAU
    icss = B / (B + 1) * 4 * DP * charge / (w * w) + irb / (B + 1)
    del cj
    u = vgs - VT
    if u < 0:
        imos = 0.0
    elif vds <= u / KF:
        imos = KF * KP * (u - KF * vds / 2) * vds / (1 + THETA * u)
    else:
        imos = KP * u * u / 2 / (1 + THETA * u)
    mf = 1 / (1 - (vds / BVCBO) ** BVN)
    igen = math.sqrt(2 * EPS * vds / (Q * NB)) * A * Q * NI / TAU
    imult = igen * mf + (mf - 1) * abs(icss + imos)
    return veb_model - veb, irb - ibss - icss, ibss - imos - imult - 1e-12 * vds, irb


def solve(vce, vgs, x):
    """Newton on VDS, V(emitter) and the normalised charge from the guess x,
    with a difference Jacobian and steps halved to keep VDS and the charge
    positive; returns the collector current and the solution."""

    def residual(x):
        vds, ve, vq = x
        r = currents(vgs, vds, ve - vds, vce - ve, vq)
        return list(r[:3]), r[3]

    for _ in range(200):
        f, _ = residual(x)
        jac = []
        for k in range(3):
            h = 1e-7 * max(1.0, abs(x[k]))
            up = list(x)
            up[k] += h
            fu, _ = residual(up)
            jac.append([(fu[i] - f[i]) / h for i in range(3)])
        # Solve J^T-stored system: jac[k][i] = d f_i / d x_k.
        m = [[jac[k][i] for k in range(3)] + [-f[i]] for i in range(3)]
        for c in range(3):
            p = max(range(c, 3), key=lambda r: abs(m[r][c]))
            m[c], m[p] = m[p], m[c]
            for r in range(3):
                if r != c:
                    factor = m[r][c] / m[c][c]
                    m[r] = [a - factor * b for a, b in zip(m[r], m[c])]
        step = [m[i][3] / m[i][i] for i in range(3)]
        scale = 1.0
        while True:
            trial = [x[i] + scale * step[i] for i in range(3)]
            if trial[0] > 0 and trial[2] > 0:
                break
            scale /= 2
        x = trial
        if max(abs(s) for s in step) * scale < 1e-13:
            break
    return residual(x)[1], x


def characteristic(vces, vgs):
    """The collector currents along the sweep, each point solved from the
    last."""
    x, out = [1.0, 1.7, 5000.0], []
    for vce in vces:
        current, x = solve(vce, vgs, x)
        out.append(current)
    return out


def check_output(plots):
    plot = only_plot(plots, 'dc transfer')
    vc = column(plot, 'vc', 'v-sweep')
    if len(vc) != 17:
        raise AssertionError('%d points, expected 17' % len(vc))
    for name, vg in (('z1#c', 10.0), ('z2#c', 15.0)):
        for v, i, expected in zip(vc, column(plot, name), characteristic(vc, vg)):
            check_close('%s at vce %g' % (name, v), i, expected, 1e-6, 1e-12)


CASES = {
    'igbt_output_dc': Case('igbt_output_dc.cir', check=check_output),
}
