// The IGBT's static equations over one precision: the branch currents of the
// load as values carrying their exact partial derivatives by the six branch
// voltages, and the charges with their capacitances.
#pragma once

#include <cmath>
#include <type_traits>

#include "kernel/Precision.h"
#include "devices/igbt/Igbt.h"

namespace igbt {

// A value with its derivatives by Vdv, Vq, VAE, VEB, VDS and VGS.
template <class T> struct Dual {
  T v{};
  // Indexed by IgbtVoltage. The zero start matters: a Dual left unassigned in evaluate is a
  // constant 0 with no slopes, which is how switched-off currents are expressed.
  T d[igbtVoltageCount]{};
  Dual() = default;
  Dual(T value) : v(value) {} // a constant
  // Seeds an independent voltage with slope 1 by itself: variable(2, igbtVds) has d[4] = 1 and
  // zeros elsewhere.
  static Dual variable(T value, int k) {
    Dual x(value);
    x.d[k] = 1;
    return x;
  }
};

// The chain rule for a function of one argument: the caller supplies the function's value and its
// slope at x.v.
template <class T, class F> Dual<T> mapped(const Dual<T>& x, T value, F slope) {
  Dual<T> r(value);
  for (int k = 0; k < igbtVoltageCount; ++k)
    r.d[k] = slope * x.d[k];
  return r;
}
template <class T> Dual<T> operator+(const Dual<T>& x, const Dual<T>& y) {
  Dual<T> r(x.v + y.v);
  for (int k = 0; k < igbtVoltageCount; ++k)
    r.d[k] = x.d[k] + y.d[k];
  return r;
}
template <class T> Dual<T> operator-(const Dual<T>& x, const Dual<T>& y) {
  Dual<T> r(x.v - y.v);
  for (int k = 0; k < igbtVoltageCount; ++k)
    r.d[k] = x.d[k] - y.d[k];
  return r;
}
template <class T> Dual<T> operator-(const Dual<T>& x) { return mapped(x, -x.v, T(-1)); }
template <class T> Dual<T> operator*(const Dual<T>& x, const Dual<T>& y) {
  Dual<T> r(x.v * y.v);
  for (int k = 0; k < igbtVoltageCount; ++k)
    r.d[k] = x.d[k] * y.v + x.v * y.d[k];
  return r;
}
template <class T> Dual<T> operator/(const Dual<T>& x, const Dual<T>& y) {
  const T q = x.v / y.v;
  Dual<T> r(q);
  // Reusing the quotient gives the usual rule with one division for each slope: for 6 / 2 with
  // both slopes 1, q is 3 and the result (1 - 3) / 2 = -1, the same as (1 * 2 - 6 * 1) / 4.
  for (int k = 0; k < igbtVoltageCount; ++k)
    r.d[k] = (x.d[k] - q * y.d[k]) / y.v;
  return r;
}
// type_identity_t keeps the constant out of template deduction, so T comes from the Dual alone and
// an int or double operand converts to it.
template <class T> Dual<T> operator+(const Dual<T>& x, std::type_identity_t<T> c) { return x + Dual<T>(c); }
template <class T> Dual<T> operator+(std::type_identity_t<T> c, const Dual<T>& x) { return x + Dual<T>(c); }
template <class T> Dual<T> operator-(const Dual<T>& x, std::type_identity_t<T> c) { return x - Dual<T>(c); }
template <class T> Dual<T> operator-(std::type_identity_t<T> c, const Dual<T>& x) { return Dual<T>(c) - x; }
template <class T> Dual<T> operator*(const Dual<T>& x, std::type_identity_t<T> c) { return mapped(x, x.v * c, c); }
template <class T> Dual<T> operator*(std::type_identity_t<T> c, const Dual<T>& x) { return mapped(x, x.v * c, c); }
template <class T> Dual<T> operator/(const Dual<T>& x, std::type_identity_t<T> c) { return mapped(x, x.v / c, T(1) / c); }
template <class T> Dual<T> operator/(std::type_identity_t<T> c, const Dual<T>& x) { return Dual<T>(c) / x; }

// -1 below 0, +1 otherwise (also at 0).
template <class T> T sgn(T x) { return x < 0 ? T(-1) : T(1); }
template <class T> Dual<T> abs(const Dual<T>& x) { return mapped(x, prec::fabs(x.v), sgn(x.v)); }
// The argument must be above 0, since the slope divides by the root. Callers keep it so by their
// range checks.
template <class T> Dual<T> sqrt(const Dual<T>& x) {
  const T s = prec::sqrt(x.v);
  return mapped(x, s, T(0.5) / s);
}
template <class T> Dual<T> log(const Dual<T>& x) { return mapped(x, prec::log(x.v), T(1) / x.v); }

// sech, 0 beyond the bound where cosh overflows in double.
inline constexpr double kSechBound = 230.25850929940458;
// At the bound the exact value is already about 2e-100, so the step to 0 cannot be noticed in the
// slope of tanh.
template <class T> T sech(T x) { return prec::fabs(x) > T(kSechBound) ? T(0) : T(1) / prec::cosh(x); }
template <class T> Dual<T> tanh(const Dual<T>& x) {
  const T s = sech(x.v);
  return mapped(x, prec::tanh(x.v), s * s);
}
template <class T> Dual<T> sinh(const Dual<T>& x) { return mapped(x, prec::sinh(x.v), prec::cosh(x.v)); }
// The 80-bit precision takes the library's atanh; the others the logarithm form.
template <class T> T atanhOf(T x) {
  if constexpr (std::is_same_v<T, Real80>)
    return std::atanh(x);
  else
    return T(0.5) * prec::log((1 + x) / (1 - x));
}
// The argument must lie strictly between -1 and 1; evaluate tests the ratio against 0.999 before
// it calls this.
template <class T> Dual<T> atanh(const Dual<T>& x) { return mapped(x, atanhOf(x.v), T(1) / (1 - x.v * x.v)); }

// Constants of the model (centimetre-based units).
inline constexpr double kInvQ = 6.24144999368989e18;
// Several of these are products of one another and must change together: half of kTwoEps times
// kInvQ is kEpsOverQ, and half of kTwoEps times kQ is kQEps.
inline constexpr double kTwoEps = 2.071886e-12;
inline constexpr double kEpsOverQ = 6465786.43081309;
inline constexpr double kQEps = 1.6597793798674e-31;
inline constexpr double kQ = 1.6021918e-19;
inline constexpr double kLimitJunctionOverQ = 3744869996213940; // 0.0006 / q
inline constexpr double kInvEps = 965304075610.338;
inline constexpr double kInvTwoQEps = 3.01244855831349e30;
inline constexpr double kInvNiSquared = 4.75624256837099e-21;
inline constexpr double kFourOverNiSquared = 1.90249702734839e-20;
inline constexpr double kBoltzmannOverQ = 8.61708691805813e-5;
inline constexpr double kQNi = 2.32317811e-9;
inline constexpr double kEpsNi = 0.0150211735;
inline constexpr double kOneThird = 0.333333333333333;
// atanh(0.999) is about 3.8002, and its inverse about 0.26314.
inline constexpr double kAtanhLimitFactor = 0.263143964224292; // 1 / atanh(0.999)
inline constexpr double kRhoClamp = 0.99999999;

// The quantities of one evaluation: the six static currents with their
// derivatives, the charges and capacitances of the five charge branches, and
// the named results.
template <class T> struct Evaluation {
  Dual<T> current[kIgbtStaticBranches];
  T charge[kIgbtChargeBranches]{};
  T capacitance[kIgbtChargeBranches]{};
  T q{}, rb{}, vebDepl{}, vebDif{}, imos{}, irb{}, ibss{}, icss{}, iccer{}, ccer{}, imult{};
  // Set only for positive base charge; otherwise vebDif was not computed and its 0 is no result.
  bool hasVebDif = false;
};

// Evaluates the device at the branch voltages v (Vdv, Vq, VAE, VEB, VDS, VGS)
// and VDG.
template <class T>
Evaluation<T> evaluate(const IGBT_model& model, const IGBT_instance& d, const T (&v)[igbtVoltageCount], T vdgValue,
                       double gmin) {
  using D = Dual<T>;
  Evaluation<T> e;
  const D Vdv = D::variable(v[igbtVdv], igbtVdv), Vq = D::variable(v[igbtVq], igbtVq);
  const D VAE = D::variable(v[igbtVae], igbtVae), VEB = D::variable(v[igbtVeb], igbtVeb);
  const D VDS = D::variable(v[igbtVds], igbtVds), VGS = D::variable(v[igbtVgs], igbtVgs);
  // VDG carries no slopes because it enters only the gate-drain charge, whose capacitance is
  // derived by hand below.
  const T vdg = vdgValue;
  const T nbEff = static_cast<T>(model.nbEff), nb = static_cast<T>(model.nb);
  const T A = static_cast<T>(d.tA), Agd = static_cast<T>(d.tAgd), AmAgd = static_cast<T>(d.aMinusAgd);
  const T WB = static_cast<T>(d.tWb), L = static_cast<T>(d.diffusionLength), qbi = static_cast<T>(d.qbi);
  const T mun = static_cast<T>(model.tempMun), mup = static_cast<T>(model.tempMup);
  const T tau = static_cast<T>(d.tTau);

  // Depletion widths and the base width.
  T wdg = 0, dwdg = 0;
  if (!(vdg + T(model.vtd) <= 0)) {
    const T y = (vdg + T(model.vtd)) * T(kInvQ) / nbEff;
    wdg = prec::sqrt(prec::fabs(y) * T(kTwoEps));
    dwdg = sgn(y) * T(kEpsOverQ) / (nbEff * wdg);
  }
  // The limit keeps VDS + 0.6 at 0.0006 or more, away from the root's infinite slope at 0. Below
  // it the width is frozen at its value there. Written as a negation, the test sends a NaN through
  // the formula, so it stays visible in the result.
  const bool aboveLimit = !(VDS.v < T(-0.5994));
  D wbcj;
  if (aboveLimit)
    wbcj = sqrt(abs((VDS + T(0.6)) * T(kInvQ) / nbEff) * T(kTwoEps));
  else
    wbcj = D(static_cast<T>(std::sqrt(std::fabs(kLimitJunctionOverQ / model.nbEff) * kTwoEps)));
  D W = WB - wbcj;
  // The smallest base width is formed in double in every precision.
  const T wMin = static_cast<T>(0.05 * d.tWb);
  // Later terms divide by W and its square, so a depleted base is held at 5 % of its width. The
  // floor is a constant, and the slopes by VDS vanish with it.
  if (W.v < wMin)
    W = D(wMin);
  const T qgs = T(d.cgsT) * VGS.v;
  T qbcj, cbcj;
  if (aboveLimit) {
    const T z = (VDS.v + T(0.6)) * nbEff * T(kQ);
    const T s = prec::sqrt(prec::fabs(z) * T(kTwoEps));
    qbcj = s * AmAgd;
    cbcj = nbEff * AmAgd * sgn(z) * T(kQEps) / s;
  } else {
    cbcj = T(d.cbcjLim);
    // Continues the charge as a straight line with slope cbcjLim; at VDS = -0.5994 it gives
    // exactly qbcjLim.
    qbcj = T(d.cbcjLim) * (VDS.v + T(0.5994)) + T(d.qbcjLim);
  }
  const D Qb = A * (W * nbEff) * T(kQ);
  const D Cj = (A * T(1.035943e-12)) / wbcj;

  // Base charge.
  const D Q = Vq * qbi;
  e.q = Q.v;
  const T vebDeplValue = T(0.6) - (Q.v - qbi) * (Q.v - qbi) * T(kInvTwoQEps) / (A * A * nb);
  const D vebDepl = T(0.6) - (Q - qbi) * (Q - qbi) * T(kInvTwoQEps) / (A * A * nb);
  D rb, veb;
  // Only positive charge modulates the base. Otherwise the resistance follows from the doping nb
  // alone and the depletion voltage is taken.
  if (!(Q.v <= 0)) {
    const D lambda = W * T(0.5) / L;
    const D th = tanh(lambda);
    const D D0 = th * L * A * T(kQ);
    const D P0 = abs(Q) / D0;
    const D muEff = mun + mup * Q / (Q + Qb);
    const D sigma = P0 / sinh(W / L);
    const D G = sqrt(abs(nb * nb + sigma * sigma));
    const D S = nb + sigma * th;
    const D c = G * th;
    D neff;
    // Near a ratio of 1 atanh runs to infinity, so beyond 0.999 its value is held at that of
    // 0.999, with the sign of the ratio. G and lambda still contribute slopes.
    if (prec::fabs(c.v) <= prec::fabs(S.v) * T(0.999))
      neff = G * lambda / atanh(c / S);
    else
      neff = G * lambda * T(S.v * c.v >= 0 ? kAtanhLimitFactor : -kAtanhLimitFactor);
    rb = W / (A * muEff * T(kQ) * neff);
    const T temperature = static_cast<T>(model.temperature), da = static_cast<T>(model.da);
    // With P0 = 0 both logarithms have argument 1, so the diffusion voltage starts from 0 and
    // grows with the stored charge.
    const D vebDif = temperature * log((nb + P0) * (T(1) / nb + P0 * T(kInvNiSquared))) * T(kBoltzmannOverQ) -
                     log((nb + P0) / nb) * da / mun;
    e.vebDif = vebDif.v;
    e.hasVebDif = true;
    // The smaller voltage wins up to Q = qbi, and past it the diffusion form is always taken. With
    // Q below qbi, 0.5 against a depletion value of 0.4 gives 0.4. The slopes come with the chosen
    // branch.
    veb = (vebDif.v < vebDepl.v || Q.v > qbi) ? vebDif : vebDepl;
  } else {
    rb = W * T(kInvQ) / (nb * A * mun);
    veb = vebDepl;
  }
  e.vebDepl = vebDeplValue;
  e.rb = rb.v;

  // MOS channel.
  const T kf = static_cast<T>(model.kf), kp = static_cast<T>(d.tKp), theta = static_cast<T>(model.theta);
  const D u = VGS - T(model.vt);
  D imos;
  if (u.v >= 0) {
    const D absVds = abs(VDS);
    // The two forms meet at |VDS| = u / kf. With kf = 1, kp = 0.38 and u = 2, both give 0.38 * 2 =
    // 0.76 before the theta divisor.
    if (absVds.v <= u.v / kf)
      imos = kf * kp * (u - kf * absVds * T(0.5)) * VDS / (T(1) + theta * abs(u));
    else {
      const D sat = kp * u * u * T(0.5) / (T(1) + theta * abs(u));
      // The saturated form has no factor VDS, so the sign for reversed voltage is restored here;
      // the other form gets it from VDS itself.
      imos = VDS.v > 0 ? sat : -sat;
    }
  }
  e.imos = imos.v;

  // Bipolar currents.
  const D irb = VAE / rb;
  e.irb = irb.v;
  D ibss, icss, iccer, ccer;
  if (!(Q.v < 0)) {
    const T b = static_cast<T>(model.b), dp = static_cast<T>(model.dp);
    ibss = Q * Q / Qb * (T(d.isne) * nbEff * nbEff) * T(kFourOverNiSquared) / Qb + Q / tau;
    ccer = Cj * Q * T(kOneThird) / Qb;
    const D diffusion = b / (b + 1) * (T(4) * dp * Q / W) / W;
    // Up to 1e-15 the terms not already proportional to Q are scaled by Q * 1e15. The factor is 1
    // at the threshold, 0.5 at 5e-16 and 0 at Q = 0, which joins the zero currents of negative
    // charge without a jump.
    if (Q.v > T(1e-15)) {
      icss = diffusion + irb / (b + 1);
      // Vdv is a voltage rate times 1e-12, and the 1e12 undoes that scaling.
      iccer = Vdv * ccer * T(1e12);
    } else {
      icss = diffusion + Q * (irb / (b + 1)) * T(1e15);
      iccer = Q * (Vdv * ccer * T(1e12)) * T(1e15);
    }
  }
  e.ibss = ibss.v;
  e.icss = icss.v;
  e.iccer = iccer.v;
  e.ccer = ccer.v;

  // Gate-drain charge.
  const T vtd = static_cast<T>(model.vtd), coxd = static_cast<T>(d.coxdT);
  T qgd, cgd;
  // At vdg = -vtd the width is 0, so X is 0 and the charge is -coxd * vtd, the same as on the
  // linear branch.
  if (vdg > -vtd) {
    const T X = wdg * coxd * T(kInvEps) / Agd;
    const T dX = coxd * dwdg * T(kInvEps) / Agd;
    const T lg = Agd * Agd * nb * T(kQEps) / coxd;
    qgd = (X - prec::log(X + 1)) * lg - coxd * vtd;
    cgd = lg * (dX - dX / (X + 1));
  } else {
    qgd = vdg * coxd;
    cgd = coxd;
  }

  // Avalanche multiplication.
  const D itot = icss + iccer + imos;
  // Without positive VDS the factor stays 1 and the generation current 0, so imult is 0.
  D mf(T(1)), igen;
  if (!(VDS.v <= 0)) {
    const T bvn = static_cast<T>(model.bvn);
    const D rho = VDS / T(model.bvcbo);
    if (rho.v < T(kRhoClamp)) {
      const T x = prec::pow(rho.v, bvn);
      // The power's slope is bvn * x / rho, with rho above 0 here. For rho = 0.5 and bvn = 4, x is
      // 0.0625, the slope 0.5 and mf about 1.067.
      const D X = mapped(rho, x, x * bvn / rho.v);
      mf = T(1) / (T(1) - X);
    } else {
      // At or past the clamp the factor is a large finite constant without slopes, since 1 - X
      // would reach 0 at rho = 1.
      mf = D(static_cast<T>(1 / (1 - std::pow(kRhoClamp, model.bvn))));
    }
    const D wg = sqrt(abs(VDS * T(kInvQ) / nbEff) * T(kTwoEps));
    igen = wg * A * T(kQNi) / tau;
  }
  // Only the excess mf - 1 of itot is added, because itot itself already flows in currents 4 and
  // 5.
  const D imult = igen * mf + (mf - T(1)) * abs(itot);
  e.imult = imult.v;

  // The indices follow kIgbtStaticBranch and, for the charges below, kIgbtChargeBranch; reordering
  // one side alone would stamp currents between the wrong nodes.
  e.current[0] = Vdv;
  // The gap between the computed emitter-base voltage and the one at the nodes, zero once they
  // agree.
  e.current[1] = veb - VEB;
  e.current[2] = irb;
  e.current[3] = ibss;
  e.current[4] = icss + iccer;
  // The gmin term leaves a slope by VDS even when the channel is off.
  e.current[5] = imos + imult + VDS * T(gmin);

  e.charge[0] = T(-1e-12) * VDS.v;
  e.capacitance[0] = T(-1e-12);
  e.charge[1] = Q.v;
  e.capacitance[1] = qbi;
  e.charge[2] = qbcj;
  e.capacitance[2] = cbcj;
  e.charge[3] = qgd;
  e.capacitance[3] = cgd;
  e.charge[4] = qgs;
  e.capacitance[4] = T(d.cgsT);
  return e;
}

} // namespace igbt
