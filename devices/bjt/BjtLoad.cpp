// The bipolar transistor's load: one template over the precision of its
// arithmetic (double, 80-bit, binary128). The double and 80-bit loads stamp
// the 80-bit cells, the binary128 load the binary128 cells, looked up once
// after each binding. Model parameters and temperature-adjusted values stay
// double and are widened where they meet a value of the load's precision.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/bjt/Bjt.h"
#include "devices/bjt/BjtRhsSlots.h"
#include "devices/bjt/BjtStamps.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/CellAddition.h"
#include "devices/support/JunctionStepLimit.h"
#include "devices/support/ModelMaths.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr double kExpHundred = 2.68811714181614e+43; // e^100, the substrate exponential's continuation slope
constexpr double kBaseResistanceFloor = 1e-9;
constexpr double kPi = 3.14159265358979323846;

// The maths of each precision: the C library for double and 80-bit, the
// binary128 wrappers for binary128.
double expOf(double x) { return std::exp(x); }
Real80 expOf(Real80 x) { return std::exp(x); }
Quad expOf(Quad x) { return quadExp(x); }
double logOf(double x) { return realLog(x); }
Real80 logOf(Real80 x) { return std::log(x); }
Quad logOf(Quad x) { return quadLog(x); }
double sqrtOf(double x) { return std::sqrt(x); }
Real80 sqrtOf(Real80 x) { return std::sqrt(x); }
Quad sqrtOf(Quad x) { return quadSqrt(x); }
double powOf(double x, double y) { return std::pow(x, y); }
Real80 powOf(Real80 x, double y) { return std::pow(x, static_cast<Real80>(y)); }
Quad powOf(Quad x, double y) { return quadPowReal(x, y); }
double tanOf(double x) { return std::tan(x); }
Real80 tanOf(Real80 x) { return std::tan(x); }
Quad tanOf(Quad x) { return quadTan(x); }
double cosOf(double x) { return std::cos(x); }
Real80 cosOf(Real80 x) { return std::cos(x); }
Quad cosOf(Quad x) { return quadCos(x); }
double absOf(double x) { return std::fabs(x); }
Real80 absOf(Real80 x) { return std::fabs(x); }
Quad absOf(Quad x) { return fabsq(x); }

// The exponential and the power of the double load through the instance's
// record of their last values; the other precisions compute them each time.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
template <class T> T recentExp(T a, BjtRecentValue& recent) {
  if constexpr (std::is_same_v<T, double>) {
    if (recent.value == 0 || !sameBits(a, recent.argument[0])) {
      recent.argument[0] = a;
      recent.value = expOf(a);
    }
    return recent.value;
  } else {
    return expOf(a);
  }
}
template <class T> T recentPow(T x, double y, BjtRecentValue& recent) {
  if constexpr (std::is_same_v<T, double>) {
    if (recent.value == 0 || !sameBits(x, recent.argument[0]) || !sameBits(y, recent.argument[1])) {
      recent.argument[0] = x;
      recent.argument[1] = y;
      recent.value = powOf(x, y);
    }
    return recent.value;
  } else {
    return powOf(x, y);
  }
}

// The vectors and matrix cells each precision works on.
template <class T> struct BjtVectors {
  using Cell = Real80;
  // Binding records only the cells it obtained, so none is null.
  static constexpr bool kCellsNonNull = true;
  static Real80* const* cells(Circuit*, BJT1_instance& q) { return q.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
  // A prediction from the double history, in 80-bit arithmetic.
  static T predict(double r, double s1, double s2) {
    return static_cast<T>((1 + static_cast<Real80>(r)) * s1 - static_cast<Real80>(r) * s2);
  }
};

template <> struct BjtVectors<Quad> {
  using Cell = Quad;
  // A lookup may find no binary128 cell.
  static constexpr bool kCellsNonNull = false;
  static Quad* const* cells(Circuit* circuit, BJT1_instance& q) {
    bindQuadCellsOnce(q.quadElementsBound, [&] {
      for (int i = 0; i < bjtEntryCount; ++i)
        q.quadElements[i] = i < q.boundEntryCount ? bjtFindQuadCell(circuit, q, q.boundEntries[i]) : nullptr;
    });
    return q.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
  // The binary128 load forms its predictions in double and widens them.
  static Quad predict(double r, double s1, double s2) { return static_cast<Quad>((1 + r) * s1 - r * s2); }
};

// A diode current with its derivative by the typed junction voltage.
template <class T> struct Diode {
  T current = 0;
  T slope = 0;
};

// The exponential junction current is(e^(v/vtn) - 1) + gmin v, linear below
// `cutoff` thermal voltages in reverse; with `recent` its exponential is
// recorded there. Inline: a call would save and restore every live value.
template <class T>
[[gnu::always_inline]] inline Diode<T> junction(T v, double vtn, double is, double gmin, double cutoff,
                                                BjtRecentValue* recent = nullptr) {
  if (v <= T(cutoff * vtn))
    return {v * gmin - is, T(gmin)};
  const T e = recent ? recentExp(v / T(vtn), *recent) : expOf(v / T(vtn));
  return {is * (e - 1) + v * gmin, is * e / vtn + gmin};
}

// A depletion charge and its capacitance (by the typed voltage), extended
// linearly above fc vj with the constants of `line`; with `recent` its power
// is recorded there. Inline: most of its arguments are the instance's
// fields, loaded only where used.
template <class T>
[[gnu::always_inline]] inline Diode<T> depletion(T v, double cj, double vj, double mj, double fcVJ,
                                                 const BjtDepletionLine& line, double f3,
                                                 BjtRecentValue* recent = nullptr) {
  if (cj == 0)
    return {};
  if (v >= T(fcVJ)) {
    const T fc = fcVJ;
    return {line.cjF1 + ((v - fc) * f3 + (v * v - fc * fc) * line.halfMjOverVj) * line.cjOverF2,
            (line.mjOverVj * v + f3) * line.cjOverF2};
  }
  const T u = 1 - v / vj;
  if (mj == 1)
    return {-logOf(u) * (cj * vj), cj / u};
  const T p = recent ? recentPow(u, 1 - mj, *recent) : powOf(u, 1 - mj);
  return {(1 - p) * (vj * cj) / (1 - mj), cj * p / u};
}

// The six branch voltages (raw node differences), in state slot order.
struct BranchNodes {
  std::int32_t BJT1_instance::*from;
  std::int32_t BJT1_instance::*to;
};
constexpr BranchNodes kBranches[6] = {
    {&BJT1_instance::bNode, &BJT1_instance::bpNode},  {&BJT1_instance::bNode, &BJT1_instance::cpNode},
    {&BJT1_instance::sNode, &BJT1_instance::cpNode},  {&BJT1_instance::bpNode, &BJT1_instance::cwNode},
    {&BJT1_instance::bpNode, &BJT1_instance::cpNode}, {&BJT1_instance::bpNode, &BJT1_instance::epNode},
};

// Where a load gathers its results: the double load in the instance's record
// itself, a wider one in `wide`, rounded into the record at the end.
template <class T> BjtOperatingPoint<T>& resultRecord(BJT1_instance& q, BjtOperatingPoint<T>& wide) {
  if constexpr (std::is_same_v<T, double>)
    return q.op;
  else
    return wide;
}

template <class T, bool Extras, bool Plain> int loadBjt(Circuit* circuit, DEVinstance* instance) {
  using V = BjtVectors<T>;
  using Cell = typename V::Cell;
  BJT1_instance& q = bjtInstance(instance);
  const BJT1_model& model = bjtModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  const double type = model.type;
  const bool lateral = bjtLateral(model);

  q.dcAskValid = 0;
  const double xfact = circuit->previousSteps[1] != 0 ? circuit->timeStep / circuit->previousSteps[1] : 1.0;

  // Step 1: the branch voltages of this load and those of the solution.
  T solved[6], v[6];
  // Unrolled, the table's node fields become fixed offsets in the record.
#pragma GCC unroll 6
  for (int k = 0; k < 6; ++k)
    solved[k] = static_cast<T>(x[q.*kBranches[k].from] - x[q.*kBranches[k].to]);
  bool changed = true;
  const auto limitFrom = [&](const double* old) __attribute__((always_inline)) {
    std::uint8_t any = 0;
    const auto limit = [&](int k, double vt, double vcrit) __attribute__((always_inline)) {
      std::uint8_t limited = 0;
      v[k] = type * limitJunctionStepOf(T(type * v[k]), type * old[w + k], vt, vcrit, &limited);
      if (limited) {
        any = 1;
        circuit->nonConvergedCount += 1;
        if (circuit->reportConvergenceFailures)
          devif_ReportConvFail(circuit, instance->ext, nullptr, 1);
      }
    };
    if (Extras && !lateral && model.iss > 0)
      limit(bjtStateVsub, q.vt, q.vcritSub);
    limit(bjtStateVbn, q.vtEpi, q.vcritEpi);
    limit(bjtStateVbc, q.vtNR, q.vcritBC);
    limit(bjtStateVbe, q.vtNF, q.vcritBE);
    return any != 0;
  };
  if ((mode & initFix) && q.off) {
    for (T& value : v)
      value = 0;
  } else if (mode & initJunction) {
    for (T& value : v)
      value = 0;
    v[bjtStateVbe] = type * q.vcritBE;
  } else if ((mode & initTransient) && (mode & modeUseIc)) {
    for (T& value : v)
      value = 0;
    v[bjtStateVbe] = q.icvbe;
    v[bjtStateVbx] = v[bjtStateVbc] = q.icvbe - q.icvce;
  } else if (mode & (initTransient | initPredict)) {
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k)
      v[k] = V::predict(xfact, state1[w + k], state2[w + k]);
    limitFrom(state1);
  } else {
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k)
      v[k] = solved[k];
    changed = limitFrom(state0);
  }
#pragma GCC unroll 6
  for (int k = 0; k < 6; ++k)
    state0[w + k] = static_cast<double>(v[k]);

  // Typed voltages; the substrate voltage depends on slot 2 with fS and on
  // slot 4 with fB.
  const T vbe = type * v[bjtStateVbe], vbc = type * v[bjtStateVbc], vbx = type * v[bjtStateVbx],
          vbn = type * v[bjtStateVbn];
  const T vsub = lateral ? vbc - type * v[bjtStateVsub] : type * v[bjtStateVsub];
  const double fS = lateral ? -type : type, fB = lateral ? type : 0.0;

  // Junction currents; derivatives by the raw voltages carry the polarity.
  const Diode<T> be = junction(vbe, q.vtNF, q.tISBE, q.gminJ, -20, &q.expBE);
  const T cbe = be.current, gbe = type * be.slope;
  T cben = 0, gben = 0;
  if (!Plain && q.tISE != 0) {
    const Diode<T> d = junction(vbe, q.vtNE, q.tISE, 0.0, -20);
    cben = d.current;
    gben = type * d.slope;
  }
  const Diode<T> bc = junction(vbc, q.vtNR, q.tISBC, q.gminJ, -10, &q.expBC);
  const T cbc = bc.current, gbc = type * bc.slope;
  T cbcn = 0, gbcn = 0;
  if (!Plain && q.tISC != 0) {
    const Diode<T> d = junction(vbc, q.vtNC, q.tISC, 0.0, -20);
    cbcn = d.current;
    gbcn = type * d.slope;
  }
  // Without the extras no result reads the substrate junction's current.
  T isub = 0, gS = 0, gB = 0;
  if (Extras && q.tISS != 0) {
    const double vts = q.vt * q.tNS;
    if (vsub <= T(-20 * vts)) {
      isub = vsub * q.gminJ - q.tISS;
      gS = fS * q.gminJ;
      gB = fB * q.gminJ;
    } else {
      const T a = vsub / vts;
      T slope;
      if (a >= 100) {
        isub = q.tISS * ((a - 99) * kExpHundred - 1) + vsub * q.gminJ;
        slope = T(q.tISS) * kExpHundred / vts + q.gminJ;
      } else {
        const T e = expOf(a);
        isub = q.tISS * (e - 1) + vsub * q.gminJ;
        slope = q.tISS * e / vts + q.gminJ;
      }
      gS = fS * slope;
      gB = fB * slope;
    }
  }

  // Base charge: Early effect and high injection.
  const T dEarly = 1 - vbc * q.invVAF - vbe * q.invVAR;
  const T q1 = 1 / dEarly;
  const T dq1be = type * q.invVAR / (dEarly * dEarly), dq1bc = type * q.invVAF / (dEarly * dEarly);
  T qb = q1, dqbbe = dq1be, dqbbc = dq1bc;
  if (!Plain && (q.invIKF != 0 || q.invIKR != 0)) {
    T a = 4 * (cbe * q.invIKF + cbc * q.invIKR) + 1, dabe = 0, dabc = 0;
    if (a >= 0) {
      dabe = 4 * gbe * q.invIKF;
      dabc = 4 * gbc * q.invIKR;
    } else {
      a = 0;
    }
    T s = 1, dsbe = 0, dsbc = 0;
    if (a != 0) {
      if (model.nk == 0.5) {
        s = sqrtOf(a);
        dsbe = T(0.5) * dabe / s;
        dsbc = T(0.5) * dabc / s;
      } else {
        s = powOf(a, model.nk);
        dsbe = model.nk * s * dabe / a;
        dsbc = model.nk * s * dabc / a;
      }
    }
    qb = q1 * (1 + s) / 2;
    dqbbe = (dq1be * (1 + s) + q1 * dsbe) / 2;
    dqbbc = (dq1bc * (1 + s) + q1 * dsbc) / 2;
  }

  const bool dcModes = (mode & kDcModes) != 0;
  const bool charges = !dcModes || (mode & initSmallSignal);

  // Quasi-saturation in the epitaxial collector.
  T iEpi = 0, gEpiC = 0, gEpiN = 0, qEpiC = 0, capEpiC = 0, qEpiN = 0, capEpiN = 0;
  if (!Plain && q.tRCO != 0) {
    const double vtEpi = q.vtEpi;
    const T ec = expOf(vbc / vtEpi), Kc = sqrtOf(1 + q.tGAMMA * ec);
    const T dKc = q.tGAMMA * type * 0.5 * ec / (vtEpi * Kc);
    const T en = expOf(vbn / vtEpi), Kn = sqrtOf(1 + q.tGAMMA * en);
    const T dKn = q.tGAMMA * type * 0.5 * en / (vtEpi * Kn);
    const T vepi = vbc - vbn;
    const double R = q.tRCO / vtEpi;
    const T den = (q.tVO + absOf(vepi)) * R;
    const T num = q.tVO * (vepi / vtEpi + Kc - Kn - logOf((1 + Kc) / (1 + Kn)));
    iEpi = num / den;
    const T t = stepSignOf(vepi) * type * R * num;
    gEpiN = ((-type / vtEpi - dKn + dKn / (1 + Kn)) * den * q.tVO + t) / (den * den);
    gEpiC = (q.tVO * den * (type / vtEpi + dKc - dKc / (1 + Kc)) - t) / (den * den);
    if (model.qco != 0 && charges) {
      qEpiC = model.qco * (Kc - 1 - q.tGAMMA / 2);
      capEpiC = model.qco * dKc;
      qEpiN = model.qco * (Kn - 1 - q.tGAMMA / 2);
      capEpiN = model.qco * dKn;
    }
  }

  // Collector and base currents; with excess phase the transported current
  // passes the delay filter at double precision.
  const T qb2 = qb * qb;
  T transported = cbe / qb, a3 = 1;
  if (!Plain && model.ptf != 0) {
    const double td = model.tf * kPi * model.ptf / 180;
    a3 = BJT1_excessPhaseFactor(td, circuit);
    transported = BJT1_excessPhaseCurrent(static_cast<double>(cbe / qb), td, circuit, w + bjtStateExcessPhase);
  }
  const T iC = transported - cbcn - cbc / qb - cbc / q.tBR - vbc * q.gminB;
  const T gmF = a3 * (qb * gbe - cbe * dqbbe) / qb2 + cbc * dqbbe / qb2;
  const T gmR = -a3 * cbe * dqbbc / qb2 - gbcn - (qb * gbc - cbc * dqbbc) / qb2 - gbc / q.tBR - type * q.gminB;
  const T iB = cbe / q.tBF + cbc / q.tBR + cben + cbcn + (vbe + vbc) * q.gminB;
  const T gPi = gbe / q.tBF + gben + type * q.gminB;
  const T gMu = gbcn + gbc / q.tBR + type * q.gminB;

  // Base resistance, modulated by the base charge or by the base current.
  T rbb, drbbe = 0, drbbc = 0;
  if (Plain || q.tIRB == 0) {
    rbb = q.tRBI / qb + q.tRBM;
    drbbe = -q.tRBI * dqbbe / qb2;
    drbbc = -q.tRBI * dqbbc / qb2;
  } else {
    T a = iB / q.tIRB, dabe = 0, dabc = 0;
    if (a <= T(kBaseResistanceFloor)) {
      a = kBaseResistanceFloor;
    } else {
      dabe = gPi / q.tIRB;
      dabc = gMu / q.tIRB;
    }
    const T s = sqrtOf(a), r = sqrtOf(1 + T(14.59025) * a);
    const T z = (r - 1) * T(0.411234938520377) / s;
    const auto dz = [&](T da) {
      return (da * s * T(3.00001028087346) / r - T(0.5) * da * (r - 1) * T(0.411234938520377) / s) / a;
    };
    const T dzbe = dz(dabe), dzbc = dz(dabc);
    const T tz = tanOf(z);
    const T num = 3 * q.tRBI * (tz - z), den = z * tz * tz;
    rbb = num / den + q.tRBM;
    const T c = cosOf(z), sec2 = 1 / (c * c);
    const auto drbb = [&](T dzx) {
      return (3 * q.tRBI * (sec2 - 1) * dzx * den - (2 * tz * z * sec2 * dzx + tz * tz * dzx) * num) / (den * den);
    };
    drbbe = drbb(dzbe);
    drbbc = drbb(dzbc);
  }
  T gx = 0, dgxbe = 0, dgxbc = 0;
  if (rbb != 0) {
    gx = 1 / rbb;
    dgxbe = -drbbe / (rbb * rbb);
    dgxbc = -drbbc / (rbb * rbb);
  }

  // Charges and their capacitances (by the raw voltages).
  T qBE = 0, capBE = 0, capBEbc = 0, qBC = 0, capBC = 0, qBX = 0, capBX = 0, qSub = 0, capSubS = 0, capSubB = 0;
  if (charges) {
    T cbeD = cbe, gbeD = gbe, dcbeDbc = 0;
    if (q.tTF != 0 && vbe > 0) {
      T ftf = 0, gtf = 0, htf = 0;
      if (model.xtf != 0) {
        if (model.vtfFactor != 0) {
          const T e = expOf(vbc * model.vtfFactor);
          ftf = model.xtf * e;
          htf = e * model.vtfFactor * type * model.xtf;
        } else {
          ftf = model.xtf;
        }
        if (q.tITF != 0) {
          const T sum = cbe + model.itf;
          const T w2 = cbe / sum;
          gtf = 2 * w2 * model.itf * gbe * ftf / (sum * sum);
          ftf = ftf * w2 * w2;
          htf = htf * w2 * w2;
        }
      }
      cbeD = cbe * (1 + ftf) / qb;
      gbeD = ((gbe * (1 + ftf) + gtf * cbe) * qb - dqbbe * cbe * (1 + ftf)) / qb2;
      dcbeDbc = (qb * cbe * htf - dqbbc * cbe * (1 + ftf)) / qb2;
    }
    const Diode<T> dBE = depletion(vbe, q.tCJE, q.tVJE, q.tMJE, q.fcVJE, q.lineBE, q.tF3E, &q.powBE);
    qBE = q.tTF * cbeD + dBE.current;
    capBE = q.tTF * gbeD + type * dBE.slope;
    capBEbc = q.tTF * dcbeDbc;
    const double cjcInner = model.xcjc * q.tCJC, cjcOuter = q.tCJC - model.xcjc * q.tCJC;
    const Diode<T> dBC = depletion(vbc, cjcInner, q.tVJC, q.tMJC, q.fcVJC, q.lineBC, q.tF3C, &q.powBC);
    qBC = q.tTR * cbc + dBC.current;
    capBC = q.tTR * gbc + type * dBC.slope;
    const Diode<T> dBX = depletion(vbx, cjcOuter, q.tVJC, q.tMJC, q.fcVJC, q.lineBX, q.tF3C);
    qBX = dBX.current;
    capBX = type * dBX.slope;
    if (q.tCJS != 0) {
      T slope;
      if (vsub >= 0) {
        qSub = vsub * q.tCJS * (1 + T(0.5) * vsub * q.tMJS / q.tVJS);
        slope = q.tCJS * (1 + q.tMJS * vsub / q.tVJS);
      } else {
        const T u = 1 - vsub / q.tVJS;
        if (q.tMJS == 1) {
          qSub = -logOf(u) * q.tCJS * q.tVJS;
          slope = q.tCJS / u;
        } else {
          // Without grading (the default) the power is u itself, which pow
          // returns exactly.
          const T p = q.tMJS == 0 ? u : recentPow(u, 1 - q.tMJS, q.powSub);
          qSub = (1 - p) * q.tCJS * q.tVJS / (1 - q.tMJS);
          slope = q.tCJS * p / u;
        }
      }
      capSubS = fS * slope;
      capSubB = fB * slope;
    }
  }

  // The results, scaled. The record is not cleared first: each field is
  // written, with its value or with the +0 of a part the model or the mode
  // leaves out.
  const T S = q.loadScale, A = q.m * q.area;
  BjtOperatingPoint<T> wide;
  BjtOperatingPoint<T>& o = resultRecord(q, wide);
#define BJT_OP_CLEAR(name) o.name = 0;
  const bool substrate = Extras && bjtSubstratePresent(model);
  if (substrate && lateral) {
    o.iSubL = isub * S;
    o.gSubLS = gS * S;
    o.gSubLB = gB * S;
  } else {
    BJT_OP_LATERAL_SUBSTRATE_FIELDS(BJT_OP_CLEAR)
  }
  if (substrate && !lateral && model.given[bjtGiven_iss]) {
    o.iSubV = isub * S;
    o.gSubVS = gS * S;
    o.gSubVB = gB * S;
  } else {
    BJT_OP_VERTICAL_SUBSTRATE_FIELDS(BJT_OP_CLEAR)
  }
  o.iB = iB * S;
  o.gMu = gMu * S;
  o.gPi = gPi * S;
  o.iC = iC * S;
  o.gmR = gmR * S;
  o.gmF = gmF * S;
  if (!Plain && model.rco != 0) {
    o.iEpi = iEpi * S;
    o.gEpiC = gEpiC * S;
    o.gEpiN = gEpiN * S;
  } else {
    BJT_OP_EPITAXIAL_FIELDS(BJT_OP_CLEAR)
  }
  if (model.rb != 0) {
    o.gX = gx * A;
    o.iRB = v[bjtStateVrb] * gx * A;
    o.gXbc = dgxbc * v[bjtStateVrb] * A;
    o.gXbe = dgxbe * v[bjtStateVrb] * A;
  } else {
    BJT_OP_BASE_RESISTANCE_FIELDS(BJT_OP_CLEAR)
  }
  o.gREm = o.iRE = 0;
  if (model.re != 0) {
    o.gREm = q.gRE * A;
    if (incremental)
      o.iRE = static_cast<T>(x[q.eNode] - x[q.epNode]) * q.gRE * A;
  }
  o.gRCm = o.iRC = 0;
  if (model.rc != 0) {
    o.gRCm = q.gRC * A;
    if (incremental)
      o.iRC = static_cast<T>(x[q.cNode] - x[q.cwNode]) * q.gRC * A;
  }
  o.rBB = rbb;

  // The right-hand side: a branch with current I and derivatives g by the
  // slots j gives its Norton current, its residual at the solution, or its
  // current alone. The currents go to their slots here and into their rows,
  // grouped by node, at the end (BjtRhsSlots.h).
  const bool groundRead = bjtGroundRowRead(*circuit->optionBlock);
  if (bjtRhsGroupingKey(incremental, groundRead) != q.rhsGroupedFor)
    bjtGroupRhsSlots(q, model, incremental, groundRead);
  // Every grouped slot before the charges' is formed below; the charges'
  // only by a transient load.
  const bool chargesFormed = !dcModes && !(mode & initSmallSignal);
  RhsSlotCurrents<T, kBjtRhsSlotCount> rhsCurrents(chargesFormed ? kBjtRhsSlotCount : 2 * bjtRhsChargeSubL);
  // A term passed by value, each its own argument: its slot is then a
  // constant, so the voltages stay in registers instead of an indexed array.
  struct Term {
    T g;
    int slot;
  };
  const auto branch = [&](BjtRhsBranch n, T current, auto... terms) __attribute__((always_inline)) {
    T j = current;
    if (!incremental)
      ((j -= terms.g * v[terms.slot]), ...);
    else if (changed)
      ((j -= terms.g * (v[terms.slot] - solved[terms.slot])), ...);
    rhsCurrents.set(2 * n, -j);
    rhsCurrents.set(2 * n + 1, j);
  };
  if (!Plain && model.rco != 0)
    branch(bjtRhsEpi, o.iEpi, Term{o.gEpiN, bjtStateVbn}, Term{o.gEpiC, bjtStateVbc});
  if (model.rb != 0)
    branch(bjtRhsBaseRes, o.iRB, Term{o.gX, bjtStateVrb}, Term{o.gXbc, bjtStateVbc}, Term{o.gXbe, bjtStateVbe});
  if (incremental && model.re != 0)
    branch(bjtRhsEmitterRes, o.iRE);
  if (incremental && model.rc != 0)
    branch(bjtRhsCollectorRes, o.iRC);
  if constexpr (Extras) {
    branch(bjtRhsSubL, o.iSubL, Term{o.gSubLS, bjtStateVsub}, Term{o.gSubLB, bjtStateVbc});
    branch(bjtRhsSubV, o.iSubV, Term{o.gSubVS, bjtStateVsub}, Term{o.gSubVB, bjtStateVbc});
  }
  branch(bjtRhsBase, o.iB, Term{o.gMu, bjtStateVbc}, Term{o.gPi, bjtStateVbe});
  branch(bjtRhsCollector, o.iC, Term{o.gmR, bjtStateVbc}, Term{o.gmF, bjtStateVbe});

  // The charge part, cleared here, is written only where charges are.
  BJT_OP_CHARGE_FIELDS(BJT_OP_CLEAR)
#undef BJT_OP_CLEAR
  if (mode & initSmallSignal) {
    if (lateral) {
      o.cSubLS = capSubS * S;
      o.cSubLB = capSubB * S;
    } else {
      o.cSubVS = capSubS * S;
      o.cSubVB = capSubB * S;
    }
    o.cBX = capBX * S;
    o.cBC = capBC * S;
    o.cBE = capBE * S;
    o.cBEbc = capBEbc * S;
    o.cEpiN = capEpiN * S;
    o.cEpiC = capEpiC * S;
  } else if (!dcModes) {
    const T ag0 = static_cast<T>(circuit->integCoeffs[0]);
    // The integration rule read once for the load's charges; first order and
    // second-order trapezoidal, the usual rules, with their coefficients and
    // vectors held, so that their few operations are inlined here.
    const StateIntegrator<T> integrator(circuit);
    const bool held = firstOrderOrTrapezoidal2(circuit);
    const StateIntegrator<T, IntegrationRule::FirstOrderOrTrapezoidal2> heldIntegrator(circuit);
    // Integrates charge k into its state cell; its current is left in `current`.
    const auto integrate = [&](int k, T charge, T* current) __attribute__((always_inline)) {
      const int slot = w + bjtStateCharges + 3 * k * kStateSlots<T>;
      writeState<T>(state0, slot, charge * S);
      if (mode & initTransient)
        writeState<T>(state1, slot, charge * S);
      if (held)
        *current = heldIntegrator.integrateCurrent(slot, charge * S);
      else if (integrator.valid())
        *current = integrator.integrateCurrent(slot, charge * S);
      else
        *current = readState<T>(state0, slot + kStateSlots<T>);
    };
    const bool epiCharge = Extras && model.given[bjtGiven_qco] && model.given[bjtGiven_rco];
    if (substrate && lateral) {
      integrate(bjtChargeSubL, qSub, &o.iqSubL);
      o.cSubLS = capSubS * S * ag0;
      o.cSubLB = capSubB * S * ag0;
    }
    if (substrate && !lateral) {
      integrate(bjtChargeSubV, qSub, &o.iqSubV);
      o.cSubVS = capSubS * S * ag0;
      o.cSubVB = capSubB * S * ag0;
    }
    if (model.given[bjtGiven_xcjc]) {
      integrate(bjtChargeBX, qBX, &o.iqBX);
      o.cBX = capBX * S * ag0;
    }
    if (model.given[bjtGiven_cjc] || model.given[bjtGiven_tr]) {
      integrate(bjtChargeBC, qBC, &o.iqBC);
      o.cBC = capBC * S * ag0;
    }
    if (model.given[bjtGiven_cje] || model.given[bjtGiven_tf]) {
      integrate(bjtChargeBE, qBE, &o.iqBE);
      o.cBE = capBE * S * ag0;
      o.cBEbc = capBEbc * S * ag0;
    }
    if (epiCharge) {
      integrate(bjtChargeEpiN, qEpiN, &o.iqEpiN);
      o.cEpiN = capEpiN * S * ag0;
      integrate(bjtChargeEpiC, qEpiC, &o.iqEpiC);
      o.cEpiC = capEpiC * S * ag0;
    }
    if constexpr (Extras) {
      branch(bjtRhsChargeSubL, o.iqSubL, Term{o.cSubLS, bjtStateVsub}, Term{o.cSubLB, bjtStateVbc});
      branch(bjtRhsChargeSubV, o.iqSubV, Term{o.cSubVS, bjtStateVsub}, Term{o.cSubVB, bjtStateVbc});
    }
    // Without XCJC the extrinsic charge and its capacitance stay zero.
    if (model.given[bjtGiven_xcjc])
      branch(bjtRhsChargeBX, o.iqBX, Term{o.cBX, bjtStateVbx});
    branch(bjtRhsChargeBC, o.iqBC, Term{o.cBC, bjtStateVbc});
    branch(bjtRhsChargeBE, o.iqBE, Term{o.cBE, bjtStateVbe}, Term{o.cBEbc, bjtStateVbc});
    if constexpr (Extras) {
      branch(bjtRhsChargeEpiN, o.iqEpiN, Term{o.cEpiN, bjtStateVbn});
      branch(bjtRhsChargeEpiC, o.iqEpiC, Term{o.cEpiC, bjtStateVbc});
    }
  }
  rhsCurrents.addTo(V::rhs(circuit), q.rhsRow, q.rhsGroups, static_cast<Cell>(instance->multiplier));
  if ((mode & modeTransientOp) && (mode & modeUseIc)) {
    constexpr int slots = std::is_same_v<T, double> ? kBjtDoubleStates : kBjtWideStates;
    std::memcpy(state1 + w, state0 + w, sizeof(double) * slots);
  }

  // The stamp into the cells of the bound entries; a multiplier of 1, the
  // usual case, needs no multiplication.
  Cell* const* cells = V::cells(circuit, q);
  const double multiplier = instance->multiplier;
  if (multiplier == 1) {
    bjtStampSums(o, q.boundEntrySet, [&](T sum) __attribute__((always_inline)) {
      if (Cell* cell = *cells++; V::kCellsNonNull || cell)
        addToCell(cell, sum);
    });
  } else {
    bjtStampSums(o, q.boundEntrySet, [&](T sum) __attribute__((always_inline)) {
      if (Cell* cell = *cells++; V::kCellsNonNull || cell)
        addToCell(cell, multiplier, sum);
    });
  }
  if constexpr (!std::is_same_v<T, double>)
    q.op = castOperatingPoint<double>(o);
  return OK;
}

template <class T> int loadBjtOf(Circuit* circuit, DEVinstance* instance) {
  const bool plain = bjtInstance(instance).plainCore != 0;
  if (bjtExtrasPresent(bjtModel(instance->model)))
    return plain ? loadBjt<T, true, true>(circuit, instance) : loadBjt<T, true, false>(circuit, instance);
  return plain ? loadBjt<T, false, true>(circuit, instance) : loadBjt<T, false, false>(circuit, instance);
}

// The part of an instance's record that a load reads: up to its grouped
// right-hand-side slots.
constexpr std::size_t kLoadedRecordBytes = offsetof(BJT1_instance, rhsGroups) + sizeof(BJT1_instance::rhsGroups);

// Asks for the record of the instance loaded next while this one loads: the
// records lie apart, and each load would otherwise wait for its own first.
void prefetchLoadedRecord(const DEVinstance* instance) {
  const char* record = reinterpret_cast<const char*>(instance);
  for (std::size_t offset = 0; offset < kLoadedRecordBytes; offset += 64)
    __builtin_prefetch(record + offset);
  __builtin_prefetch(record + kLoadedRecordBytes - 1);
}

template <class T> int loadBjtRun(Circuit* circuit, const InstanceInfo* entries, int count, int* at) {
  return loadInstanceRun(
      entries, count, at, [circuit](DEVinstance* instance) { return loadBjtOf<T>(circuit, instance); },
      prefetchLoadedRecord);
}

} // namespace

int BJT1_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadBjtOf<double>(circuit, instance);
}
int BJT1_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadBjtOf<Real80>(circuit, instance);
}
int BJT1_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadBjtOf<Quad>(circuit, instance);
}
int BJT1_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadBjtRun<double>(circuit, entries, count, at);
}
int BJT1_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadBjtRun<Real80>(circuit, entries, count, at);
}
int BJT1_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadBjtRun<Quad>(circuit, entries, count, at);
}
