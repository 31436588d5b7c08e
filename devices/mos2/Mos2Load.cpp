// The level-2 load: one template over the precision of its arithmetic
// (double, 80-bit, binary128) and over the gate's charges (Meyer
// capacitances, or the charge model of the level-32 variant). The double and
// 80-bit loads stamp the 80-bit cells, the binary128 load the binary128
// cells, looked up once after each binding. Every current is carried with
// its exact derivatives by the three internal voltages, so that the stamped
// conductances are the derivatives of the stamped currents.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosLimiting.h"
#include "devices/mos/MosStartingVoltages.h"
#include "devices/mos/MosMeyer.h"
#include "devices/mos2/Dual.h"
#include "devices/mos2/Mos2.h"
#include "devices/mos2/Mos2ChargeModel.h"
#include "devices/mos2/Mos2Stamp.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// The slot of a double-layout state k >= 6 in the load's precision.
template <class T> constexpr int slot(int k) { return std::is_same_v<T, double> ? k : 2 * k - 6; }

template <class T> struct Mos2Vectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, MOS2_instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct Mos2Vectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, MOS2_instance& d, int core) {
    bindQuadCellsOnce(d.quadCellsBound, [&] {
      int nodes[mos2EntryCount][2];
      mos2EntryNodes(d, nodes);
      for (int k = 0; k < mos2EntryCount; ++k)
        d.quadCells[k] = devif_FindElementMP(circuit, nodes[k][0], nodes[k][1], core);
    });
    return d.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// Each precision solves its quartics through its own cache.
template <class T> QuarticCache<T>& quarticCache(MOS2_instance& d) {
  if constexpr (std::is_same_v<T, double>)
    return d.quartic;
  else if constexpr (std::is_same_v<T, Real80>)
    return d.quarticExt;
  else
    return d.quarticQuad;
}

// A bulk junction's current (n-oriented, unscaled) and its derivative by the
// junction voltage.
template <class T> struct JunctionCurrent {
  T current;
  T conductance;
};

template <class T> JunctionCurrent<T> junctionCurrent(T v, double is, double vte, double gmin, bool spice3Form) {
  if (spice3Form) {
    if (!(v <= 0) && is != 0) {
      const T e = prec::exp(v / vte);
      return {is * (e - 1) + gmin * v, is * e / vte + gmin};
    }
    const T g = static_cast<T>(is / vte + gmin);
    return {g * v, g};
  }
  if (!(is > 0))
    return {gmin * v, T(gmin)};
  if (v <= static_cast<T>(-20 * vte))
    return {gmin * v - is, T(gmin)};
  const T e = prec::exp(v / vte);
  return {is * (e - 1) + gmin * v, is * e / vte + gmin};
}

// u^(-c) with the square-root form for c = 0.5.
template <class T> T gradingPower(T u, double c) {
  if (c == 0.5)
    return 1 / prec::sqrt(u);
  return prec::exp(-c * prec::log(u));
}

// A bulk junction's depletion charge and capacitance (n-oriented, unscaled):
// polynomial above fc pb, the graded law below.
template <class T> void junctionCharge(T v, double cb, double cw, double coefA, double coefB, double coefC,
                                       double pbT, double depCapLimit, double mj, double mjsw, T* q, T* c) {
  *q = 0;
  *c = 0;
  if (cb == 0 && cw == 0)
    return;
  if (v >= depCapLimit) {
    *q = v * (coefA + T(0.5) * v * coefB) + coefC;
    *c = coefA + coefB * v;
    return;
  }
  const T u = 1 - v / pbT;
  const T kb = gradingPower(u, mj);
  const T kw = mjsw == mj ? kb : gradingPower(u, mjsw);
  const T tb = mj == 1 ? -prec::log(u) : (1 - u * kb) / T(1 - mj);
  const T tw = mjsw == 1 ? -prec::log(u) : (1 - u * kw) / T(1 - mjsw);
  *q = pbT * (cb * tb + cw * tw);
  *c = cb * kb + cw * kw;
}

// The depletion root at the source side of a channel end at local bulk
// voltage v (P = phi - v), with its slope by v: the square root in reverse
// bias, its tangent-like continuation in forward bias.
template <class T> void depletionRoot(const Dual<T>& v, const Dual<T>& P, double phi, double sqrtPhi, Dual<T>* s,
                                      Dual<T>* slope, bool forward) {
  if (forward) {
    *s = sqrtPhi / (1 + T(0.5) * v / phi);
    *slope = T(-0.5) * *s * *s / (phi * sqrtPhi);
  } else {
    *s = sqrt(P);
    *slope = T(-0.5) / *s;
  }
}

template <class T> Dual<T> cube(const Dual<T>& x) { return x * x * x; }

// The Meyer gate capacitances (n-channel sense) from the overdrive Vm, the
// local drain voltage and the saturation voltage: halves smoothed near the
// threshold, blended between the ends below 0.1 V of drain-source voltage.
template <class T> struct MeyerCaps {
  Dual<T> capgs, capgd, capgb;
};

template <class T> MeyerCaps<T> meyerCaps(const MOS2_instance& d, const MOS2_model& model, const Dual<T>& Vm,
                                          const Dual<T>& Vd, const Dual<T>& vdsat, bool forward) {
  using D = Dual<T>;
  const double cox = d.gateOxideCap;
  const double phi = d.phiAtTemp;
  const T K = static_cast<T>(cox * 0.333333333333333);
  D Cgb, Cs, Cd;
  if (Vm.v <= -phi) {
    Cgb = D(static_cast<T>(0.5 * cox));
  } else if (Vm.v <= -phi / 2) {
    Cgb = Vm * static_cast<T>(-0.5 * cox / phi);
  } else if (Vm.v <= 0) {
    Cgb = Vm * static_cast<T>(-0.5 * cox / phi);
    Cs = K + Vm * static_cast<T>(0.666666666666667 * cox / phi);
  } else if (Vd.v >= vdsat.v) {
    Cs = D(K);
  } else {
    const D W = T(2) * vdsat - Vd;
    const D W2 = W * W;
    const D gap = vdsat - Vd;
    Cd = (T(1) - vdsat * vdsat / W2) * K;
    Cs = (T(1) - gap * gap / W2) * K;
    const double ms = model.meyerSmooth;
    if (Vm.v < ms) {
      const D r = Vm / ms;
      Cs = (T(1) - r) * K + r * Cs;
      Cd = r * Cd;
    }
  }
  const D w = Vd.v < 0.1 ? T(0.5) * (T(10) * Vd + T(1)) : D(T(1));
  const D spread = Cs - Cd;
  const D Ce = Cd + w * spread;
  const D Cf = Cs - w * spread;
  MeyerCaps<T> out;
  out.capgs = T(2) * (forward ? Ce : Cf) + T(d.gsOverlapCap);
  out.capgd = T(2) * (forward ? Cf : Ce) + T(d.gdOverlapCap);
  out.capgb = T(2) * Cgb + T(d.gbOverlapCap);
  return out;
}

// The channel's n-oriented current in the conducting direction, with the
// threshold, saturation voltage and gain it leaves in the results.
template <class T> Dual<T> channelCurrent(MOS2_instance& d, const MOS2_model& model, const Dual<T>& Vg,
                                          const Dual<T>& Vd, const Dual<T>& Vb, Mos2Results<T>& r,
                                          Dual<T>* vonOut, Dual<T>* vdsatOut) {
  using D = Dual<T>;
  constexpr bool kDouble = std::is_same_v<T, double>;
  const double type = model.typeSign;
  const double phi = d.phiAtTemp;
  const double sqrtPhi = std::sqrt(phi);
  const double L = d.effLength;
  const double xd = model.xd;
  const D P = T(phi) - Vb;
  D Ss, SsB, Sd, SdB;
  depletionRoot(Vb, P, phi, sqrtPhi, &Ss, &SsB, !(Vb.v <= 0));
  const bool drainForward = Vd.v - Vb.v < 0;
  depletionRoot(Vb - Vd, P + Vd, phi, sqrtPhi, &Sd, &SdB, drainForward);

  // Body effect with the short-channel correction, and the threshold.
  const D Vbin = T(type * d.vbiAtTemp) + T(d.narrowFactor) * P;
  D Gs = D(T(model.gammaUsed)), GsB;
  if ((model.gammaUsed > 0 || model.nsubEff > 0) && model.xj > 0) {
    const D As = sqrt(T(1) + Ss * T(2 * xd / model.xj));
    const D Ad = sqrt(T(1) + Sd * T(2 * xd / model.xj));
    const T k = static_cast<T>(0.5 * model.xj / L);
    Gs = model.gammaUsed * (T(1) - k * (As - T(1)) - k * (Ad - T(1)));
    GsB = -model.gammaUsed * (T(0.5 * xd) * SsB / (T(L) * As) + T(0.5 * xd) * SdB / (T(L) * Ad));
  }
  D von = Vbin + Gs * Ss;
  const bool subthreshold = model.nfs != 0 && d.gateOxideCap != 0;
  D a;
  if (subthreshold) {
    const double slopeBase =
        1 + d.narrowFactor + 1.6021918e-19 * 1e4 * model.nfs * d.effWidth * L / d.gateOxideCap;
    const D N = T(slopeBase) - Gs * SsB - Ss * GsB;
    von = von + T(d.thermalVoltage) * N;
    a = T(1) / (T(d.thermalVoltage) * N);
  }
  *vonOut = von;
  r.von = von.v;
  if (!subthreshold && Vg.v <= von.v) {
    // Cut off: the double load keeps the last saturation voltage and gain.
    if constexpr (kDouble) {
      r.vdsat = d.r.vdsat;
      r.beta = d.r.beta;
    }
    *vdsatOut = D(r.vdsat);
    return D();
  }

  // Mobility reduced by the vertical field.
  const D Vov = Vg - von;
  D Fu = D(T(1));
  const double critical = model.ucrit * 1.035943139907e-8 / model.oxideCapFactor;
  if (d.gateOxideCap > 0 && critical < Vov.v)
    Fu = exp(model.uexp * log(T(critical) / Vov));
  const D Ue = T(d.u0AtTemp * 1e-4) * Fu;

  // The saturation voltage, without and with velocity saturation.
  const D Vgx = subthreshold && Vg.v <= von.v ? von : Vg;
  const double E = d.narrowFactorPlusOne;
  const D Gd = Gs / T(E);
  const D A = (Vgx - Vbin) / T(E);
  D vdsat;
  if (Gd.v <= 0) {
    if (A.v > 0)
      vdsat = A;
  } else {
    const D V = A + P;
    if (V.v > 0) {
      const D Gd2 = Gd * Gd;
      const D R = sqrt(T(4) * V / Gd2 + T(1));
      const D s = A + (T(1) - R) * Gd2 * T(0.5);
      if (s.v > 0)
        vdsat = s;
    }
  }
  if (model.vmax > 0) {
    const D V1 = A + P;
    const D Xv = T(model.vmax * L) / Ue;
    const D qa = Gd * T(1.33333333333333);
    const D qb = (V1 + Xv) * T(-2);
    const D qc = Gd * T(-2) * Xv;
    const D qd = (Xv + P) * V1 * T(2) - P * P - cube(Ss) * T(1.33333333333333) * Gd;
    const QuarticRoot<T> q = MOSquarticRoot<T>(qa.v, qb.v, qc.v, qd.v, quarticCache<T>(d));
    if (q.root < static_cast<T>(kQuarticNoRoot)) {
      const D x = qa * q.da + qb * q.db + qc * q.dc + qd * q.dd;
      const D root(q.root, x.g, x.d, x.b);
      vdsat = root * root - P;
    }
  }
  r.vdsat = vdsat.v;
  *vdsatOut = vdsat;

  // The root at the saturation point and the body-charge terms.
  D Sv, SvB;
  depletionRoot(Vb - vdsat, P + vdsat, phi, sqrtPhi, &Sv, &SvB, !(Vb.v - vdsat.v <= 0));
  const D Ss3 = cube(Ss);
  const D B = cube(Sd) - Ss3;
  const D Bs = cube(Sv) - Ss3;

  // Channel-length modulation as a relative shortening.
  D shortening;
  const bool depletionLength = model.nsubEff != 0 && model.lambda <= 0;
  if (model.vmax > 0) {
    const double Xd = xd / std::sqrt(model.neff);
    const D Xl = T(model.vmax * Xd) / (T(2) * Ue);
    if (depletionLength) {
      D Vx = Vd - vdsat;
      if (!(Vx.v > 0))
        Vx = D();
      shortening = (sqrt(Xl * Xl + Vx) - Xl) * T(Xd / L);
    } else {
      shortening = T(model.lambda) * Vd;
    }
  } else if (depletionLength) {
    const D Vq = (Vd - vdsat) * T(0.25);
    shortening = sqrt(Vq + sqrt(Vq * Vq + T(1))) * T(xd / L);
  } else {
    shortening = T(model.lambda) * Vd;
  }

  // The shortened channel stays longer than the depletion width (punch
  // through).
  const double Wb = xd * std::sqrt(d.pbAtTemp);
  const double Wc = model.nsubEff == 0 ? 2.5e-7 : Wb;
  D F = T(1) - shortening;
  if (L * F.v < Wc)
    F = (T(Wc) / (T(1) + (T(Wb) + shortening * T(L) - T(L)) / T(Wc))) / T(L);
  const D B1 = T(d.betaAtTemp) * Fu / F;
  r.beta = B1.v;

  const T twoThirds = static_cast<T>(0.666666666666667);
  if (Vd.v <= 1e-10) {
    D G0;
    if (!(Vg.v <= von.v))
      G0 = B1 * (Vg - Vbin - Gs * Ss);
    else if (subthreshold)
      G0 = B1 * (von - Vbin - Gs * Ss) * exp(a * (Vg - von));
    return G0 * Vd;
  }
  if (Vg.v <= von.v) {
    if (!(vdsat.v > 0))
      return D();
    const bool linear = Vd.v <= vdsat.v;
    const D Vs = linear ? Vd : vdsat;
    const D Bx = linear ? B : Bs;
    return B1 * ((von - Vbin - T(E) * Vs * T(0.5)) * Vs - Gs * Bx * twoThirds) * exp(a * (Vg - von));
  }
  if (vdsat.v < Vd.v)
    return B1 * ((Vg - Vbin - T(E) * vdsat * T(0.5)) * vdsat - Gs * Bs * twoThirds);
  return B1 * ((Vg - Vbin - T(E) * Vd * T(0.5)) * Vd - Gs * B * twoThirds);
}

// ChargeModel: the variant whose gate charges come from the charge model
// instead of the Meyer capacitances.
template <class T, bool ChargeModel> int loadMos2(Circuit* circuit, DEVinstance* instance) {
  using V = Mos2Vectors<T>;
  using Cell = typename V::Cell;
  using D = Dual<T>;
  constexpr bool kDouble = std::is_same_v<T, double>;
  MOS2_instance& d = mos2Instance(instance);
  const MOS2_model& model = mos2Model(instance->model);
  const std::uint32_t mode = circuit->mode;
  const OptionBlock& options = *circuit->optionBlock;
  const bool incremental = options.enableIncrementalIteration != 0;
  const int base = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const double typeSign = model.typeSign;
  const T ts = static_cast<T>(typeSign);
  const T sM = static_cast<T>(d.signedM);
  const double m = d.m;

  // 1. The iterate's internal voltages and the drops across the resistances.
  d.dcCurrentsValid = 0;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  const T vdsSol = static_cast<T>(x[Dp] - x[Sp]);
  const T vgsSol = static_cast<T>(x[Gp] - x[Sp]);
  const T vbsSol = static_cast<T>(x[Bp] - x[Sp]);
  const auto drop = [&](int outer, int inner) { return incremental ? static_cast<T>(x[outer] - x[inner]) : T(0); };

  // 2. The terminal voltages of this evaluation (measured orientation).
  T vds, vgs, vbs;
  bool adjusted = true;
  if ((mode & initFix) && d.off) {
    vds = vgs = vbs = 0;
  } else if (mode & initJunction) {
    vbs = static_cast<T>(-typeSign);
    vgs = static_cast<T>(d.vtoAtTemp);
    vds = 0;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    // The first point of a transient run that uses initial conditions starts
    // from the instance's own, which the initial-condition pass completed.
    vds = static_cast<T>(d.icvds);
    vgs = static_cast<T>(d.icvgs);
    vbs = static_cast<T>(d.icvbs);
  } else {
    const MosTerminalVoltages<T> v = mosStartingVoltages<double, T>(
        circuit, instance, base, {kMosStateVds, kMosStateVgs, kMosStateVbs}, {vdsSol, vgsSol, vbsSol},
        {d.r.von, d.thermalVoltage, d.vcritSource, d.vcritDrain, typeSign}, adjusted);
    vds = v.vds;
    vgs = v.vgs;
    vbs = v.vbs;
  }

  // 3. Stored voltages and the n-channel ones.
  state0[base + kMosStateVds] = static_cast<double>(vds);
  state0[base + kMosStateVgs] = static_cast<double>(vgs);
  state0[base + kMosStateVbs] = static_cast<double>(vbs);
  Mos2Results<T> r{};
  const D vgsN(ts * vgs, ts, T(0), T(0));
  const D vdsN(ts * vds, T(0), ts, T(0));
  const D vbsN(ts * vbs, T(0), T(0), ts);
  const D vbdN = vbsN - vdsN;
  const D vgdN = vgsN - vdsN;
  r.vgsN = vgsN.v;
  r.vdsN = vdsN.v;
  r.vgdN = vgdN.v;

  // 4. Bulk junctions.
  const double gmin = circuit->gmin;
  const bool spice3Diode = options.useSpice3MosDiode != 0;
  const JunctionCurrent<T> bs = junctionCurrent(vbsN.v, d.bsSatCurrent, d.emissionVoltage, gmin, spice3Diode);
  const JunctionCurrent<T> bd = junctionCurrent(vbdN.v, d.bdSatCurrent, d.emissionVoltage, gmin, spice3Diode);
  r.bsCurrentN = bs.current;
  r.bdCurrentN = bd.current;

  // 5. The channel, in its conducting direction.
  const bool forward = !(vdsN.v < 0);
  const T flow = forward ? T(1) : T(-1);
  r.flowDirection = flow;
  const D Vg = forward ? vgsN : vgdN;
  const D Vd = forward ? vdsN : -vdsN;
  const D Vb = forward ? vbsN : vbdN;
  D von, vdsat;
  const D channel = channelCurrent(d, model, Vg, Vd, Vb, r, &von, &vdsat);
  const D drainCurrentN = flow * channel;
  r.drainCurrentN = drainCurrentN.v;

  // 6. Junction charges and the gate's Meyer capacitances or charges where
  // the mode needs them.
  const bool dcMode = (mode & kDcModes) != 0;
  const bool smallSignal = (mode & initSmallSignal) != 0;
  T qbs = 0, cbs = 0, qbd = 0, cbd = 0;
  MeyerCaps<T> caps{};
  Mos2ChargeModel<T> charges{};
  if (!dcMode || smallSignal) {
    junctionCharge(vbsN.v, d.bsZeroBiasCap, d.bsZeroBiasSidewallCap, d.bsCapCoefA, d.bsCapCoefB, d.bsCapCoefC,
                   d.pbAtTemp, d.depCapLimit, model.mj, model.mjsw, &qbs, &cbs);
    junctionCharge(vbdN.v, d.bdZeroBiasCap, d.bdZeroBiasSidewallCap, d.bdCapCoefA, d.bdCapCoefB, d.bdCapCoefC,
                   d.pbAtTemp, d.depCapLimit, model.mj, model.mjsw, &qbd, &cbd);
    if (model.tt > 0) {
      qbs += model.tt * bs.current;
      cbs += model.tt * bs.conductance;
      qbd += model.tt * bd.current;
      cbd += model.tt * bd.conductance;
    }
    if constexpr (ChargeModel) {
      charges = mos2GateCharges(d, model, Vg, Vd, Vb, von, vgsN, vdsN);
      d.qbulk = static_cast<double>(charges.qb.v);
      d.qsource = static_cast<double>(charges.qs.v);
      d.qdrain = static_cast<double>(charges.qd.v);
    } else {
      caps = meyerCaps(d, model, Vg - von, Vd, vdsat, forward);
    }
  }
  if constexpr (ChargeModel) {
    r.capgs = charges.qgs.v;
    r.capgd = charges.qgd.v;
  } else {
    r.capgs = caps.capgs.v;
    r.capgd = caps.capgd.v;
  }

  // 7. Static results.
  const T shunt = static_cast<T>(model.drainSourceConductance * m);
  r.bdCurrent = sM * bd.current;
  r.bdDerivB = sM * ts * bd.conductance;
  r.bdDerivD = -sM * ts * bd.conductance;
  r.bsCurrent = sM * bs.current;
  r.gbs = sM * ts * bs.conductance;
  r.chanShuntCurrent = vds * shunt + sM * drainCurrentN.v;
  r.gds = shunt + sM * drainCurrentN.d;
  r.gmbs = sM * drainCurrentN.b;
  r.gm = sM * drainCurrentN.g;

  // 8. Series resistances.
  const Cell M = static_cast<Cell>(instance->multiplier);
  const auto into = [&](int row, T current) { rhs[d.rhsRow[row]] += M * static_cast<Cell>(current); };
  const Mos2Collapse collapse = mos2Collapse(circuit, model, d);
  const auto series = [&](bool collapsed, double conductance, int outer, int inner, int outerRow, int innerRow,
                          T* current, T* scaled) {
    if (collapsed)
      return;
    *scaled = static_cast<T>(m * conductance);
    *current = drop(outer, inner) * *scaled;
    if (incremental) {
      into(outerRow, -*current);
      into(innerRow, *current);
    }
  };
  series(collapse.bulk, d.bulkConductance, d.bulkNode, Bp, 3, 6, &r.bulkResCurrent, &r.bulkResConductance);
  series(collapse.gate, d.gateConductance, d.gateNode, Gp, 1, 7, &r.gateResCurrent, &r.gateResConductance);
  series(collapse.source, d.sourceConductance, d.sourceNode, Sp, 2, 5, &r.sourceResCurrent,
         &r.sourceResConductance);
  series(collapse.drain, d.drainConductance, d.drainNode, Dp, 0, 4, &r.drainResCurrent, &r.drainResConductance);

  // 9. Norton sources of the static currents: with plain iteration the
  // linearisation at the evaluated voltages; under incremental iteration the
  // residual, corrected by the step from the iterate when limiting moved it.
  const bool plain = !incremental;
  const T lds = plain ? vds : adjusted ? vds - vdsSol : T(0);
  const T lgs = plain ? vgs : adjusted ? vgs - vgsSol : T(0);
  const T lbs = plain ? vbs : adjusted ? vbs - vbsSol : T(0);
  const auto between = [&](int from, int to, T current) {
    into(from, -current);
    into(to, current);
  };
  between(6, 4, r.bdCurrent - r.bdDerivB * lbs - r.bdDerivD * lds);
  between(6, 5, r.bsCurrent - r.gbs * lbs);
  between(4, 5, r.chanShuntCurrent - r.gds * lds - r.gmbs * lbs - r.gm * lgs);

  // 10. The small-signal refresh keeps capacitances; a transient evaluation
  // integrates the charges.
  const T mm = static_cast<T>(m);
  if (smallSignal && ChargeModel) {
    const auto derivatives = [&](const D& q, T* dg, T* dd, T* db) {
      *dg = sM * q.g;
      *dd = sM * q.d;
      *db = sM * q.b;
    };
    derivatives(charges.qgd, &r.gdChargeDerivG, &r.gdChargeDerivD, &r.gdChargeDerivB);
    derivatives(charges.qgs, &r.gsChargeDerivG, &r.gsChargeDerivD, &r.gsChargeDerivB);
    derivatives(charges.qgb, &r.gbChargeDerivG, &r.gbChargeDerivD, &r.gbChargeDerivB);
    r.capbd = mm * cbd;
    r.bdChargeDerivD = -mm * cbd;
    r.capbs = mm * cbs;
  } else if (smallSignal) {
    r.gdChargeDerivG = mm * caps.capgd.v;
    r.gdChargeDerivD = -mm * caps.capgd.v;
    r.gsChargeDerivG = mm * caps.capgs.v;
    r.gbChargeDerivG = mm * caps.capgb.v;
    r.gbChargeDerivB = -mm * caps.capgb.v;
    r.capbd = mm * cbd;
    r.bdChargeDerivD = -mm * cbd;
    r.capbs = mm * cbs;
  } else if (!dcMode) {
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    const auto integrate = [&](int k, T charge) {
      const int at = base + slot<T>(k);
      writeState<T>(state0, at, charge);
      if (mode & initTransient)
        writeState<T>(state1, at, charge);
      integrateState<T>(circuit, at, nullptr);
      return readState<T>(state0, at + kStateSlots<T>);
    };
    // One Meyer charge: its current, the mean capacitance and the terms of
    // the capacitance's own voltage dependence.
    const auto meyer = [&](int triple, int chargeSlot, const D& cap, T v, T* current) {
      const int at = base + slot<T>(triple);
      const T half = MOShalfVoltageStep<T>(circuit, v, at);
      const T mean = MOSmeanCapacitance<T>(circuit, cap.v, at);
      const T q = MOSchargeUpdate<T>(circuit, cap.v, v, at);
      *current = integrate(chargeSlot, sM * q);
      return D(mean, ag0 * sM * cap.g * half, ag0 * sM * cap.d * half, ag0 * sM * cap.b * half);
    };
    // A gate charge of the charge model, integrated as it is.
    const auto branch = [&](int chargeSlot, const D& q, T* current, T* dg, T* dd, T* db) {
      *current = integrate(chargeSlot, sM * q.v);
      *dg = ag0 * sM * q.g;
      *dd = ag0 * sM * q.d;
      *db = ag0 * sM * q.b;
    };
    if constexpr (ChargeModel) {
      branch(kMosStateGdCharge, charges.qgd, &r.gdChargeCurrent, &r.gdChargeDerivG, &r.gdChargeDerivD,
             &r.gdChargeDerivB);
      branch(kMosStateGsCharge, charges.qgs, &r.gsChargeCurrent, &r.gsChargeDerivG, &r.gsChargeDerivD,
             &r.gsChargeDerivB);
      branch(kMosStateGbCharge, charges.qgb, &r.gbChargeCurrent, &r.gbChargeDerivG, &r.gbChargeDerivD,
             &r.gbChargeDerivB);
    } else {
      const T tsMean = ag0 * sM * ts;
      const D gd = meyer(kMosStateGdMeyer, kMosStateGdCharge, caps.capgd, r.vgdN, &r.gdChargeCurrent);
      r.gdChargeDerivG = tsMean * gd.v + gd.g;
      r.gdChargeDerivB = gd.b;
      r.gdChargeDerivD = gd.d - tsMean * gd.v;
      const D gs = meyer(kMosStateGsMeyer, kMosStateGsCharge, caps.capgs, r.vgsN, &r.gsChargeCurrent);
      r.gsChargeDerivG = tsMean * gs.v + gs.g;
      r.gsChargeDerivB = gs.b;
      r.gsChargeDerivD = gs.d;
      const D gb = meyer(kMosStateGbMeyer, kMosStateGbCharge, caps.capgb, vgsN.v - vbsN.v, &r.gbChargeCurrent);
      r.gbChargeDerivG = tsMean * gb.v + gb.g;
      r.gbChargeDerivB = gb.b - tsMean * gb.v;
      r.gbChargeDerivD = gb.d;
    }
    r.bdChargeCurrent = integrate(kMosStateBdCharge, sM * qbd);
    r.capbd = ag0 * sM * ts * cbd;
    r.bdChargeDerivD = -ag0 * sM * ts * cbd;
    r.bsChargeCurrent = integrate(kMosStateBsCharge, sM * qbs);
    r.capbs = ag0 * sM * ts * cbs;
    between(7, 4, r.gdChargeCurrent - r.gdChargeDerivD * lds - r.gdChargeDerivB * lbs - r.gdChargeDerivG * lgs);
    between(7, 5, r.gsChargeCurrent - r.gsChargeDerivG * lgs - r.gsChargeDerivB * lbs - r.gsChargeDerivD * lds);
    between(7, 6, r.gbChargeCurrent - r.gbChargeDerivD * lds - r.gbChargeDerivB * lbs - r.gbChargeDerivG * lgs);
    between(6, 4, r.bdChargeCurrent - r.capbd * lbs - r.bdChargeDerivD * lds);
    between(6, 5, r.bsChargeCurrent - r.capbs * lbs);
  }

  // 11. The operating point of a run that uses initial conditions is its
  // first accepted point.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + base, state0 + base,
                sizeof(double) * (ChargeModel ? (kDouble ? kMosChargeModelDoubleStates : kMosChargeModelWideStates)
                                              : (kDouble ? kMosDoubleStates : kMosWideStates)));

  // 12. The matrix.
  Mos2EntrySum<T> sums[mos2EntryCount];
  mos2EntrySums(r, sums);
  Cell* const* e = V::cells(circuit, d, instance->loadPartition);
  for (int k = 0; k < mos2EntryCount; ++k)
    if (e[k])
      *e[k] += M * static_cast<Cell>(sums[k].conductance + sums[k].charge);
  d.r.assign(r);
  return OK;
}

} // namespace

int MOS2_DC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<double, false>(circuit, instance);
}
int MOS2_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<Real80, false>(circuit, instance);
}
int MOS2_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<Quad, false>(circuit, instance);
}
int MOS2_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<double, true>(circuit, instance);
}
int MOS2_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<Real80, true>(circuit, instance);
}
int MOS2_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos2<Quad, true>(circuit, instance);
}
