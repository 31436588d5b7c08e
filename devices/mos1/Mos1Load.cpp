// The level-1 load: one template over the precision of its arithmetic
// (double, 80-bit, binary128). The double and 80-bit loads stamp the 80-bit
// cells, the binary128 load the binary128 cells, looked up once after each
// binding. Quantities formed from double parameters alone are formed in
// double (80-bit in the 80-bit load) and widened where they meet the wider
// arithmetic.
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
#include "devices/mos/MosEntryAddition.h"
#include "devices/mos/MosLimiting.h"
#include "devices/mos/MosStartingVoltages.h"
#include "devices/mos/MosMeyer.h"
#include "devices/mos1/Mos1.h"
#include "devices/mos1/Mos1Stamp.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/partition/RunLoads.h"
#include "devices/support/QuadCellBinding.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;

// What a run's pass lets the load be compiled for: any mode, or a transient
// iterate after the first point (neither initialising nor small-signal nor
// DC, the mode bits of kTransientPathClear clear) by plain iteration, whose
// integration rule is held, first order or the second-order trapezoidal
// rule. A compiled-in path drops the branches on what it fixes.
enum class Mos1Path { AnyMode, TransientFirstOrder, TransientTrapezoidal2 };
constexpr std::uint32_t kTransientPathClear = initFix | initJunction | initTransient | initSmallSignal | kDcModes;

// Products of two doubles: in 80-bit in the 80-bit load, else in double.
template <class T> T formed(double a, double b) {
  if constexpr (std::is_same_v<T, Real80>)
    return static_cast<Real80>(a) * b;
  else
    return static_cast<T>(a * b);
}

// The slot of a double-layout state k >= 6 in the load's precision.
template <class T> constexpr int slot(int k) { return std::is_same_v<T, double> ? k : 2 * k - 6; }

template <class T> struct Mos1Vectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, MOS1_instance& d, const MOS1_model&, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct Mos1Vectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, MOS1_instance& d, const MOS1_model& model, int core) {
    bindQuadCellsOnce(d.quadCellsBound, [&] {
      int nodes[mos1EntryCount][2];
      mos1EntryNodes(d, nodes);
      for (int k = 0; k < mos1EntryCount; ++k)
        d.quadCells[k] =
            mos1EntryExists(model, k) ? devif_FindElementMP(circuit, nodes[k][0], nodes[k][1], core) : nullptr;
    });
    return d.quadCells;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// A quantity with its derivatives by the raw internal gate, drain and bulk
// voltages.
template <class T> struct Grad {
  T v{}, g{}, d{}, b{};
};

// A bulk junction's current (n-oriented, unscaled) and its derivative by the
// junction voltage.
template <class T> struct JunctionCurrent {
  T current;
  T conductance;
};

// The junction helpers are inlined into the load, which calls each twice
// with many arguments. A junction at zero bias (a bulk tied to its source or
// drain) is common; there exp and the depletion shape's sqrt and pow are 1
// and its log is 0 exactly, so those calls are left out and every other
// operation stays as it is.
template <class T> [[gnu::always_inline]] inline T junctionExp(T v, double vte) {
  return v == 0 ? T(1) : prec::exp(v / vte);
}

template <class T>
[[gnu::always_inline]] inline JunctionCurrent<T> junctionCurrent(T v, double is, double vte, double gmin,
                                                                 bool spice3Form) {
  if (spice3Form) {
    if (!(v > 0) || is == 0) {
      const T g = static_cast<T>(is / vte + gmin);
      return {g * v, g};
    }
    const T e = prec::exp(v / vte);
    return {gmin * v + (e - 1) * is, gmin + e * is / vte};
  }
  if (!(is > 0))
    return {gmin * v, T(gmin)};
  if (v <= -20 * vte)
    return {gmin * v - is, T(gmin)};
  const T e = junctionExp(v, vte);
  return {gmin * v + (e - 1) * is, gmin + e * is / vte};
}

// The depletion-charge shape of one grading coefficient c at a = 1 - v/P:
// s and its derivative by a.
template <class T> [[gnu::always_inline]] inline void depletionShape(T a, double c, T* s, T* sa) {
  const bool unbiased = a == 1;
  if (c == 0.5) {
    // (1 - r) / 0.5 and -0.5 / (0.5 r), whose scalings by 2 are exact.
    const T r = unbiased ? T(1) : prec::sqrt(a);
    *s = (1 - r) * 2;
    *sa = T(-1) / r;
  } else if (c == 1) {
    *s = -(unbiased ? T(0) : prec::log(a));
    *sa = -1 / a;
  } else {
    const T p = unbiased ? T(1) : prec::pow(a, T(1 - c));
    *s = (1 - p) / T(1 - c);
    *sa = -p / a;
  }
}

// A bulk junction's charge (n-oriented, unscaled) and its derivative by the
// junction voltage: polynomial above fc pb, depletion below. da is -1/pb,
// the derivative of a = 1 - v/pb by v.
template <class T>
[[gnu::always_inline]] inline void junctionCharge(T v, double c0, double csw0, double coefA, double coefB,
                                                  double coefC, double pbT, T da, double depCapLimit, double mj,
                                                  double mjsw, T* q, T* dq) {
  *q = 0;
  *dq = 0;
  if (c0 == 0 && csw0 == 0)
    return;
  if (v >= depCapLimit) {
    const T t = T(0.5) * v * coefB;
    const T u = coefA + t;
    *q = v * u + coefC;
    *dq = t + u;
    return;
  }
  const T a = 1 - v / pbT;
  T s, sa;
  depletionShape(a, mj, &s, &sa);
  if (mjsw == mj) {
    const T sum = static_cast<T>(c0 + csw0);
    *q = s * pbT * sum;
    *dq = T(pbT) * sa * da * sum;
    return;
  }
  T ssw, sswa;
  depletionShape(a, mjsw, &ssw, &sswa);
  *q = T(pbT) * (s * c0 + ssw * csw0);
  *dq = T(pbT) * da * (sa * c0 + sswa * csw0);
}

template <class T> Grad<T> twicePlus(const Grad<T>& half, double overlap) {
  return {2 * half.v + overlap, 2 * half.g, 2 * half.d, 2 * half.b};
}

template <class T> struct MeyerCapacitances {
  Grad<T> gb, gs, gd;
};

// The Meyer gate capacitances with their derivatives: twice the halves the
// model forms (smoothed near the threshold in the linear region, blended
// between source and drain for a drain-source voltage below 0.1 V) plus the
// overlaps. Each half goes to its branch by a branch on the direction, so
// that the halves stay in registers rather than be chosen through memory.
// Inlined into the load, which the compiler otherwise leaves calling it once
// the transient path's load has been inlined into its run: called, it
// returned its twelve values through memory.
template <class T>
[[gnu::always_inline]] inline MeyerCapacitances<T> meyerCapacitances(const MOS1_instance& d, const MOS1_model& model,
                                                                     const Grad<T>& vgst, T vdsX, T vdsXd,
                                                                     bool forward) {
  const auto full = [&](const Grad<T>& gb, const Grad<T>& gs, const Grad<T>& gd) {
    return MeyerCapacitances<T>{twicePlus(gb, d.gbOverlapCap), twicePlus(gs, d.gsOverlapCap),
                                twicePlus(gd, d.gdOverlapCap)};
  };
  const double cox = d.gateOxideCap;
  if (cox == 0)
    return full(Grad<T>{}, Grad<T>{}, Grad<T>{});
  const double phi = d.phiAtTemp;
  const T K = formed<T>(cox, 0.333333333333333);
  Grad<T> cgb, c1, c2;
  const T x = vgst.v;
  if (x <= -phi) {
    cgb.v = formed<T>(0.5, cox);
  } else if (x <= -0.5 * phi) {
    const T f = T(-0.5) * cox / phi;
    cgb = {f * x, f * vgst.g, f * vgst.d, f * vgst.b};
  } else if (x <= 0) {
    const T f = T(-0.5) * cox / phi;
    cgb = {f * x, f * vgst.g, f * vgst.d, f * vgst.b};
    const T h = T(0.666666666666667) * cox / phi;
    c2 = {K + h * x, h * vgst.g, h * vgst.d, h * vgst.b};
  } else if (vdsX < x) {
    const T d2 = 2 * x - vdsX, d1 = x - vdsX;
    const T d2c = d2 * d2 * d2;
    const auto part = [&](T xg, T vdsXx, Grad<T>* g1, Grad<T>* g2, T Grad<T>::*m) {
      const T d2x = 2 * xg - vdsXx, d1x = xg - vdsXx;
      (*g1).*m = -K * 2 * x * (xg * d2 - x * d2x) / d2c;
      (*g2).*m = -K * 2 * d1 * (d1x * d2 - d1 * d2x) / d2c;
    };
    c1.v = K * (1 - x * x / (d2 * d2));
    c2.v = K * (1 - d1 * d1 / (d2 * d2));
    part(vgst.g, T(0), &c1, &c2, &Grad<T>::g);
    part(vgst.d, vdsXd, &c1, &c2, &Grad<T>::d);
    part(vgst.b, T(0), &c1, &c2, &Grad<T>::b);
    const double ms = model.meyerSmooth;
    if (x < ms) {
      const T r = x / ms;
      const auto smooth = [&](T Grad<T>::*m, T vgstx) {
        c2.*m = c2.*m * r + (c2.v - K) * vgstx / ms;
        c1.*m = c1.*m * r + c1.v * vgstx / ms;
      };
      smooth(&Grad<T>::g, vgst.g);
      smooth(&Grad<T>::d, vgst.d);
      smooth(&Grad<T>::b, vgst.b);
      c2.v = K * (1 - r) + c2.v * r;
      c1.v = c1.v * r;
    }
  } else {
    c2.v = K;
  }
  if (vdsX >= T(0.1))
    return forward ? full(cgb, c2, c1) : full(cgb, c1, c2);
  const T w = T(0.5) * (10 * vdsX + 1), wd = 5 * vdsXd;
  const T D = c2.v - c1.v;
  const Grad<T> rising = {c1.v + w * D, c1.g + w * (c2.g - c1.g), c1.d + w * (c2.d - c1.d) + D * wd,
                          c1.b + w * (c2.b - c1.b)};
  const Grad<T> falling = {c2.v - w * D, c2.g - w * (c2.g - c1.g), c2.d - w * (c2.d - c1.d) - D * wd,
                           c2.b - w * (c2.b - c1.b)};
  return forward ? full(cgb, rising, falling) : full(cgb, falling, rising);
}


template <class T> Grad<T> operator-(const Grad<T>& a, const Grad<T>& b) { return {a.v - b.v, a.g - b.g, a.d - b.d, a.b - b.b}; }
template <class T> Grad<T> operator*(T k, const Grad<T>& a) { return {k * a.v, k * a.g, k * a.d, k * a.b}; }

// The charge model's three gate-branch charges (n-channel sense, before the
// type and m) with the channel and bulk charges over the oxide capacitance:
// the bulk charge in accumulation, depletion and inversion (held at its
// threshold value), the channel charge all at the source in saturation and
// split between source and drain in the linear region, plus the overlaps.
template <class T> struct BranchCharges {
  Grad<T> gb, gs, gd;
  T qdrain, qsource, qbulk;
};

template <class T>
BranchCharges<T> chargeModel(const MOS1_instance& d, const MOS1_model& model, const Grad<T>& vgsX, const Grad<T>& vbsX,
                             const Grad<T>& vdsX, const Grad<T>& von, const Grad<T>& vgst, bool forward) {
  const double type = model.typeSign;
  const double gamma = model.gammaUsed;
  const double phi = d.phiAtTemp;
  // Cox of the gate area, formed once and rounded to double.
  const double coxWL = std::is_same_v<T, Real80>
                           ? static_cast<double>(static_cast<Real80>(d.effLength) * d.effWidth * model.cox)
                           : d.effLength * model.cox * d.effWidth;
  Grad<T> qb{}, qs{}, qd{};
  // Without an oxide capacitance there is no intrinsic charge (and no
  // flat-band voltage to form from one).
  if (model.nocap != 1 && model.cox != 0) {
    T vfb;
    if (model.given[mos1Given_vt0]) {
      vfb = static_cast<T>(type * model.vtoEffective - phi - std::sqrt(phi) * gamma);
    } else if constexpr (std::is_same_v<T, double>) {
      vfb = (model.workFunctionDiff - model.nss * 1.6021918000000002e-15 / model.cox) * type;
    } else {
      using R = std::conditional_t<std::is_same_v<T, Real80>, Real80, double>;
      vfb = static_cast<T>((model.workFunctionDiff - static_cast<R>(model.nss) * 1.6021918e-19 * 10000 / model.cox) *
                           type);
    }
    const T gamma2 = static_cast<T>(gamma * gamma);
    const Grad<T> vgb = vgsX - vbsX;
    if (vgsX.v < vbsX.v + vfb) {
      qb = T(-1) * vgb;
      qb.v += vfb;
    } else if (vgsX.v < von.v) {
      const T S = prec::sqrt(gamma2 + 4 * (vgb.v - vfb));
      qb = (-gamma / S) * vgb;
      qb.v = T(-0.5 * gamma) * (S - gamma);
    } else {
      const Grad<T> above = von - vbsX;
      const T R = 4 * (above.v - vfb) + gamma2;
      if (R <= 0) {
        qb.v = static_cast<T>(0.5 * gamma * gamma);
      } else {
        const T root = prec::sqrt(R);
        qb = (-gamma / root) * above;
        qb.v = T(-0.5 * gamma) * (root - gamma);
      }
    }
    if (!(vgsX.v < von.v)) {
      if (vdsX.v >= vgst.v) {
        qs = T(-0.666666666666667) * vgst;
      } else {
        Grad<T> a = T(4) * (vgst - T(0.5) * vdsX);
        const T a2 = a.v * a.v;
        const auto rx = [&](T vx, T ax) { return (2 * vdsX.v * vx * a.v - vdsX.v * vdsX.v * ax) / a2; };
        const Grad<T> r = {vdsX.v * vdsX.v / a.v, rx(vdsX.g, a.g), rx(vdsX.d, a.d), rx(vdsX.b, a.b)};
        const auto mix = [](const Grad<T>& x, T cx, const Grad<T>& y, T cy, const Grad<T>& z, T cz) {
          return Grad<T>{-(cx * x.v + cy * y.v + cz * z.v), -(cx * x.g + cy * y.g + cz * z.g),
                         -(cx * x.d + cy * y.d + cz * z.d), -(cx * x.b + cy * y.b + cz * z.b)};
        };
        qd = mix(vgst, T(0.5), vdsX, T(-0.75), r, T(0.5));
        qs = mix(vgst, T(0.5), vdsX, T(0.25), r, T(-0.166666666666667));
      }
    }
  }
  const T cox = static_cast<T>(coxWL);
  BranchCharges<T> out;
  out.qbulk = qb.v;
  out.qsource = qs.v;
  out.qdrain = qd.v;
  out.gb = T(d.gbOverlapCap) * (vgsX - vbsX) - cox * qb;
  const Grad<T> sourceSide = forward ? vgsX : vgsX - vdsX;
  const Grad<T> drainSide = forward ? vgsX - vdsX : vgsX;
  // The source side of the channel charge belongs to the physical source in
  // forward operation and to the physical drain in reverse.
  out.gs = T(d.gsOverlapCap) * sourceSide - cox * (forward ? qs : qd);
  out.gd = T(d.gdOverlapCap) * drainSide - cox * (forward ? qd : qs);
  return out;
}

// Zeroes the results that only some terminals or variants write: the series
// resistances and, unless kept, the charge model's charges.
template <class T> inline void clearConditionalResults(Mos1Results<T>& r, bool keepCharges) {
  r.drainResConductance = r.drainResCurrent = r.sourceResConductance = r.sourceResCurrent = T(0);
  r.gateResConductance = r.gateResCurrent = r.bulkResConductance = r.bulkResCurrent = T(0);
  if (!keepCharges)
    r.qdrain = r.qsource = r.qbulk = T(0);
}

// Zeroes one gate branch's charge terms: its current and its derivatives by
// the gate, drain and bulk voltages.
template <class T> inline void clearBranch(T* current, T* g, T* dd, T* b) { *current = *g = *dd = *b = T(0); }

// Zeroes the charge terms, for the modes that form none or only some of
// them.
template <class T> inline void clearChargeTerms(Mos1Results<T>& r) {
  r.capbs = r.bsChargeCurrent = r.capbd = r.bdChargeDerivD = r.bdChargeCurrent = T(0);
  clearBranch(&r.gbChargeCurrent, &r.gbChargeDerivG, &r.gbChargeDerivD, &r.gbChargeDerivB);
  clearBranch(&r.gsChargeCurrent, &r.gsChargeDerivG, &r.gsChargeDerivD, &r.gsChargeDerivB);
  clearBranch(&r.gdChargeCurrent, &r.gdChargeDerivG, &r.gdChargeDerivD, &r.gdChargeDerivB);
}

// Adds the stamped entries to their cells. Kept out of line: inlined, it
// would push the load past the compiler's growth limits, and the load's own
// helpers would no longer be inlined.
template <class T, class Cell>
[[gnu::noinline]] void stampEntries(const Mos1Results<T>& r, Cell* const* cells, const MosEntryMasks& masks,
                                    double multiplier) {
  const auto value = [&r](auto k) __attribute__((always_inline)) {
    const Mos1EntrySum<T> e = mos1Entry(r, k);
    return e.conductance + e.charge;
  };
  addEntries<mos1EntryCount, kMos1ZeroFoldTargets, Mos1TiedBulkCells>(masks, cells, multiplier, value);
}

// What a load reads from the circuit that holds through a load pass, read
// once for a run of instances: the mode, options, vectors and the
// integration rule (held with its coefficients for the usual rules).
template <class T> struct Mos1Pass {
  using V = Mos1Vectors<T>;
  using Cell = typename V::Cell;
  explicit Mos1Pass(Circuit* c)
      : circuit(c), mode(c->mode), incremental(c->optionBlock->enableIncrementalIteration != 0),
        spice3Diode(c->optionBlock->useSpice3MosDiode != 0), groundRead(mos1GroundRowRead(*c->optionBlock)),
        gmin(c->gmin),
        state0(c->states[0]), state1(c->states[1]), x(V::solution(c)), rhs(V::rhs(c)),
        ag0(static_cast<T>(c->integCoeffs[0])), held(firstOrderOrTrapezoidal2(c)), integrator(c),
        heldIntegrator(c), firstOrder(c), trapezoidal2(c) {}
  // The path the pass allows.
  Mos1Path path() const {
    if ((mode & kTransientPathClear) || incremental || !held)
      return Mos1Path::AnyMode;
    return circuit->integOrder == 2 ? Mos1Path::TransientTrapezoidal2 : Mos1Path::TransientFirstOrder;
  }
  Circuit* circuit;
  std::uint32_t mode;
  bool incremental, spice3Diode, groundRead;
  double gmin;
  double* state0;
  double* state1;
  const Cell* x;
  Cell* rhs;
  T ag0;
  bool held;
  StateIntegrator<T> integrator;
  StateIntegrator<T, IntegrationRule::FirstOrderOrTrapezoidal2> heldIntegrator;
  StateIntegrator<T, IntegrationRule::FirstOrder> firstOrder;
  StateIntegrator<T, IntegrationRule::Trapezoidal2> trapezoidal2;
};

// ChargeModel: the charge-model variant, whose gate charges come from the
// charge model instead of the Meyer capacitances. Path: what the pass fixes
// (Mos1Pass::path).
template <class T, bool ChargeModel, Mos1Path Path = Mos1Path::AnyMode>
int loadMos1(const Mos1Pass<T>& pass, DEVinstance* instance) {
  using V = Mos1Vectors<T>;
  using Cell = typename V::Cell;
  constexpr bool kDouble = std::is_same_v<T, double>;
  MOS1_instance& d = mos1Instance(instance);
  const MOS1_model& model = mos1Model(instance->model);
  Circuit* const circuit = pass.circuit;
  constexpr bool kTransientPath = Path != Mos1Path::AnyMode;
  // On a transient path the bits it clears are known clear.
  const std::uint32_t mode = kTransientPath ? pass.mode & ~kTransientPathClear : pass.mode;
  const bool incremental = !kTransientPath && pass.incremental;
  const int base = instance->firstState;
  double* state0 = pass.state0;
  double* state1 = pass.state1;
  const Cell* x = pass.x;
  Cell* rhs = pass.rhs;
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
    using R = std::conditional_t<std::is_same_v<T, Real80>, Real80, double>;
    const MosTerminalVoltages<T> v = mosStartingVoltages<R, T>(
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
  // The fields every path writes are left to it; the others start at zero
  // (clearing the whole record would cost a string store in every load).
  // The double load writes the instance's results in place, the wider loads
  // their own, rounded into the instance's at the end. The double charge
  // model keeps the last channel and bulk charges outside their evaluation,
  // the wider loads clear them.
  Mos1Results<T> own;
  Mos1Results<T>& r = [&]() -> Mos1Results<T>& {
    if constexpr (kDouble)
      return d.r;
    else
      return own;
  }();
  clearConditionalResults(r, ChargeModel && kDouble);
  const T vbsN = ts * vbs;
  r.vgsN = ts * vgs;
  r.vdsN = ts * vds;
  r.vgdN = r.vgsN - r.vdsN;
  const T vbdN = vbsN - r.vdsN;

  // 4. Bulk junctions.
  const double gmin = pass.gmin;
  const double vte = model.n * d.thermalVoltage;
  const bool spice3Diode = pass.spice3Diode;
  const JunctionCurrent<T> bs = junctionCurrent(vbsN, d.bsSatCurrent, vte, gmin, spice3Diode);
  const JunctionCurrent<T> bd = junctionCurrent(vbdN, d.bdSatCurrent, vte, gmin, spice3Diode);
  r.bdCurrentN = bd.current;

  // 5. Threshold and channel current, in the conducting direction.
  const bool forward = !(r.vdsN < 0);
  const T F = forward ? T(1) : T(-1);
  r.flowDirection = F;
  const T vbsX = forward ? vbsN : vbdN;
  const T vgsX = forward ? r.vgsN : r.vgdN;
  const T vbsXd = forward ? T(0) : -ts;
  const T vgsXd = vbsXd;
  const T vdsX = F * r.vdsN;
  const T vdsXd = F * ts;
  const double phi = d.phiAtTemp;
  Grad<T> root;
  if (vbsX > 0) {
    const double s = std::sqrt(phi);
    const T twoS = static_cast<T>(2 * s);
    root = {s - vbsX / twoS, T(0), -vbsXd / twoS, -ts / twoS};
    if (root.v < 0)
      root = {};
  } else {
    root.v = prec::sqrt(phi - vbsX);
    root.b = T(-0.5) * ts / root.v;
    root.d = T(-0.5) * vbsXd / root.v;
  }
  const double gamma = model.gammaUsed;
  r.von = static_cast<T>(typeSign * d.vbiAtTemp) + gamma * root.v;
  const Grad<T> vgst = {vgsX - r.von, ts, vgsXd - gamma * root.d, -gamma * root.b};
  Grad<T> cd{};
  // The charge-model variant keeps vgst itself, negative when off.
  r.vdsat = ChargeModel ? vgst.v : T(0);
  if (vgst.v > 0) {
    r.vdsat = vgst.v;
    const double lambda = model.lambda;
    const T beta = (lambda * vdsX + 1) * d.betaAtTemp;
    const T betaD = F * ts * formed<T>(lambda, d.betaAtTemp);
    if (vgst.v <= vdsX) {
      cd.v = T(0.5) * beta * vgst.v * vgst.v;
      cd.d = T(0.5) * (2 * vgst.d * vgst.v * beta + betaD * vgst.v * vgst.v);
      cd.b = vgst.b * vgst.v * beta;
      cd.g = beta * ts * vgst.v;
    } else {
      const T g0 = beta * vdsX;
      const T h = vgst.v - T(0.5) * vdsX;
      cd.v = h * g0;
      cd.d = (vgst.d - T(0.5) * ts * F) * g0 + (ts * F * beta + vdsX * betaD) * h;
      cd.b = vgst.b * g0;
      cd.g = ts * g0;
    }
  }
  r.cdrain = cd.v;
  r.drainCurrentN = F * cd.v;

  // 6. Static results.
  const bool dcMode = (mode & kDcModes) != 0;
  const bool smallSignal = (mode & initSmallSignal) != 0;
  const T shunt = formed<T>(model.shuntConductanceModel, m);
  r.shuntCurrent = vds * shunt;
  r.shuntConductance = static_cast<T>(static_cast<double>(shunt));
  r.bdCurrent = sM * bd.current;
  r.bdDerivB = sM * ts * bd.conductance;
  r.bdDerivD = -sM * ts * bd.conductance;
  r.bsCurrent = sM * bs.current;
  r.gbs = sM * ts * bs.conductance;
  r.chanCurrent = sM * F * cd.v;
  r.gds = sM * F * cd.d;
  r.gm = sM * F * cd.g;
  r.gmbs = sM * F * cd.b;

  // 7. Series resistances.
  // Every grouped slot before the charges' is formed in every evaluation;
  // the charges' only at a transient point.
  const bool chargesFormed = !dcMode && !smallSignal;
  RhsSlotCurrents<T, mos1RhsSlotCount> rhsCurrents(chargesFormed ? mos1RhsSlotCount : 2 * m1RhsGdCharge);
  const auto between = [&](Mos1RhsBranch branch, T current) {
    rhsCurrents.set(2 * branch, -current);
    rhsCurrents.set(2 * branch + 1, current);
  };
  const Mos1Collapse collapse = d.collapse;
  // The entry masks leave out additions of +0 that hold for the absent
  // resistances they were made for, the right-hand-side groups the currents
  // the resistances and the iteration never form and, unless something reads
  // it, the ground row.
  const bool groundRead = pass.groundRead;
  if (mos1GroupingKey(collapse, incremental, groundRead) != d.groupedFor)
    mos1GroupEntries(d, collapse, incremental, groundRead);
  const auto series = [&](bool collapsed, double conductance, int outer, int inner, Mos1RhsBranch branch,
                          T* current, T* scaled) {
    if (collapsed)
      return;
    *scaled = formed<T>(conductance, m);
    *current = drop(outer, inner) * *scaled;
    if (incremental)
      between(branch, *current);
  };
  series(collapse.bulk, d.bulkConductance, d.bulkNode, Bp, m1RhsBulkRes, &r.bulkResCurrent, &r.bulkResConductance);
  series(collapse.gate, d.gateConductance, d.gateNode, Gp, m1RhsGateRes, &r.gateResCurrent, &r.gateResConductance);
  series(collapse.source, d.sourceConductance, d.sourceNode, Sp, m1RhsSourceRes, &r.sourceResCurrent,
         &r.sourceResConductance);
  series(collapse.drain, d.drainConductance, d.drainNode, Dp, m1RhsDrainRes, &r.drainResCurrent,
         &r.drainResConductance);

  // 8. Norton sources of the static currents: with plain iteration the
  // linearisation at the evaluated voltages; under incremental iteration the
  // residual, corrected by the step from the iterate when limiting moved it.
  const T dvds = vds - vdsSol, dvgs = vgs - vgsSol, dvbs = vbs - vbsSol;
  const bool plain = !incremental;
  const T lds = plain ? vds : adjusted ? dvds : T(0);
  const T lgs = plain ? vgs : adjusted ? dvgs : T(0);
  const T lbs = plain ? vbs : adjusted ? dvbs : T(0);
  if (incremental)
    between(m1RhsShunt, r.shuntCurrent - r.shuntConductance * lds);
  between(m1RhsBd, r.bdCurrent - r.bdDerivB * lbs - r.bdDerivD * lds);
  between(m1RhsBs, r.bsCurrent - r.gbs * lbs);
  between(m1RhsChannel, r.chanCurrent - r.gmbs * lbs - r.gm * lgs - r.gds * lds);

  // 9. Junction and Meyer charges where the mode needs them, after the
  // static currents' terms so that those no longer hold registers here.
  T qbs = 0, qbsB = 0, qbd = 0, qbdB = 0, qbdD = 0;
  // The Meyer capacitances, or the charge model's branch charges.
  Grad<T> capgb{}, capgs{}, capgd{};
  if (!dcMode || smallSignal) {
    T q, dq;
    // Both junctions share one pb.
    const T da = T(-1) / d.pbAtTemp;
    junctionCharge(vbsN, d.cbs0, d.cbssw0, d.bsCapCoefA, d.bsCapCoefB, d.bsCapCoefC, d.pbAtTemp, da, d.depCapLimit,
                   model.mj, model.mjsw, &q, &dq);
    qbs = q;
    qbsB = ts * dq;
    junctionCharge(vbdN, d.cbd0, d.cbdsw0, d.bdCapCoefA, d.bdCapCoefB, d.bdCapCoefC, d.pbAtTemp, da, d.depCapLimit,
                   model.mj, model.mjsw, &q, &dq);
    qbd = q;
    qbdB = ts * dq;
    qbdD = -ts * dq;
    if (model.tt > 0) {
      qbs += model.tt * bs.current;
      qbsB += model.tt * ts * bs.conductance;
      qbd += model.tt * bd.current;
      qbdB += model.tt * ts * bd.conductance;
      qbdD -= model.tt * ts * bd.conductance;
    }
    if constexpr (ChargeModel) {
      const Grad<T> gsX = {vgsX, ts, vgsXd, T(0)};
      const Grad<T> bsX = {vbsX, T(0), vbsXd, ts};
      const Grad<T> dsX = {vdsX, T(0), vdsXd, T(0)};
      const Grad<T> vonX = {r.von, T(0), gamma * root.d, gamma * root.b};
      const BranchCharges<T> q = chargeModel(d, model, gsX, bsX, dsX, vonX, vgst, forward);
      capgb = q.gb;
      capgs = q.gs;
      capgd = q.gd;
      r.qdrain = q.qdrain;
      r.qsource = q.qsource;
      r.qbulk = q.qbulk;
    } else {
      const MeyerCapacitances<T> caps = meyerCapacitances(d, model, vgst, vdsX, vdsXd, forward);
      capgb = caps.gb;
      capgs = caps.gs;
      capgd = caps.gd;
    }
  }
  r.capgb = capgb.v;
  r.capgs = capgs.v;
  r.capgd = capgd.v;

  // 10. Transient charges; 11. the small-signal refresh.
  // Each path writes every charge term or clears it first.
  if (smallSignal && ChargeModel) {
    // The branch charges' full derivatives, of every branch.
    clearChargeTerms(r);
    const auto coefficients = [&](const Grad<T>& q, T* g, T* dd, T* b) {
      *g = q.g * sM;
      *dd = q.d * sM;
      *b = q.b * sM;
    };
    coefficients(capgd, &r.gdChargeDerivG, &r.gdChargeDerivD, &r.gdChargeDerivB);
    coefficients(capgs, &r.gsChargeDerivG, &r.gsChargeDerivD, &r.gsChargeDerivB);
    coefficients(capgb, &r.gbChargeDerivG, &r.gbChargeDerivD, &r.gbChargeDerivB);
    r.bdChargeDerivD = sM * qbdD;
    r.capbd = sM * qbdB;
    r.capbs = sM * qbsB;
  } else if (smallSignal) {
    clearChargeTerms(r);
    r.gdChargeDerivG = ts * capgd.v * sM;
    r.gdChargeDerivD = -ts * capgd.v * sM;
    r.gsChargeDerivG = ts * capgs.v * sM;
    r.gbChargeDerivG = ts * capgb.v * sM;
    r.gbChargeDerivB = -ts * capgb.v * sM;
    r.bdChargeDerivD = sM * qbdD;
    r.capbd = sM * qbdB;
    r.capbs = sM * qbsB;
  } else if (chargesFormed) {
    const T ag0 = pass.ag0;
    // The helpers below are inlined so that the mode and the state vectors
    // are read once for all charges.
    const StateIntegrator<T>& integrator = pass.integrator;
    const bool held = pass.held;
    const StateIntegrator<T, IntegrationRule::FirstOrderOrTrapezoidal2>& heldIntegrator = pass.heldIntegrator;
    const auto integrate = [&](int k, T charge) __attribute__((always_inline)) {
      const int at = base + slot<T>(k);
      writeState<T>(state0, at, charge);
      if (mode & initTransient)
        writeState<T>(state1, at, charge);
      if constexpr (Path == Mos1Path::TransientFirstOrder) {
        return pass.firstOrder.integrateCurrent(at, charge);
      } else if constexpr (Path == Mos1Path::TransientTrapezoidal2) {
        return pass.trapezoidal2.integrateCurrent(at, charge);
      } else {
        if (held)
          return heldIntegrator.integrateCurrent(at, charge);
        if (integrator.valid())
          return integrator.integrateCurrent(at, charge);
        return readState<T>(state0, at + kStateSlots<T>);
      }
    };
    // One Meyer charge: its current and the three companion conductances.
    const auto meyer = [&](int triple, int chargeSlot, const Grad<T>& cap, T v,
                           T* current) __attribute__((always_inline)) {
      const int at = base + slot<T>(triple);
      const T half = MOShalfVoltageStep<T>(circuit, mode, v, at);
      const T mean = MOSmeanCapacitance<T>(circuit, mode, cap.v, at);
      const T q = MOSchargeUpdate<T>(circuit, mode, cap.v, v, at);
      *current = integrate(chargeSlot, sM * q);
      return Grad<T>{mean, ag0 * sM * cap.g * half, ag0 * sM * cap.d * half, ag0 * sM * cap.b * half};
    };
    const T tsMean = ag0 * sM * ts;
    // A branch charge of the charge model integrated as it is.
    const auto branch = [&](int chargeSlot, const Grad<T>& q, T* current, T* g, T* dd, T* b) {
      *current = integrate(chargeSlot, q.v * sM);
      *g = ag0 * q.g * sM;
      *dd = ag0 * q.d * sM;
      *b = ag0 * q.b * sM;
    };
    const bool hasGd = model.tox != 0 || model.cgdo != 0;
    const bool hasGs = model.tox != 0 || model.cgso != 0;
    const bool hasGb = model.tox != 0 || model.cgbo != 0;
    if constexpr (ChargeModel) {
      if (hasGd)
        branch(kMosStateGdCharge, capgd, &r.gdChargeCurrent, &r.gdChargeDerivG, &r.gdChargeDerivD,
               &r.gdChargeDerivB);
      else
        clearBranch(&r.gdChargeCurrent, &r.gdChargeDerivG, &r.gdChargeDerivD, &r.gdChargeDerivB);
      if (hasGs)
        branch(kMosStateGsCharge, capgs, &r.gsChargeCurrent, &r.gsChargeDerivG, &r.gsChargeDerivD,
               &r.gsChargeDerivB);
      else
        clearBranch(&r.gsChargeCurrent, &r.gsChargeDerivG, &r.gsChargeDerivD, &r.gsChargeDerivB);
      if (hasGb)
        branch(kMosStateGbCharge, capgb, &r.gbChargeCurrent, &r.gbChargeDerivG, &r.gbChargeDerivD,
               &r.gbChargeDerivB);
      else
        clearBranch(&r.gbChargeCurrent, &r.gbChargeDerivG, &r.gbChargeDerivD, &r.gbChargeDerivB);
    } else {
      if (hasGd) {
        const Grad<T> k = meyer(kMosStateGdMeyer, kMosStateGdCharge, capgd, r.vgdN, &r.gdChargeCurrent);
        r.gdChargeDerivG = tsMean * k.v + k.g;
        r.gdChargeDerivD = -tsMean * k.v + k.d;
        r.gdChargeDerivB = k.b;
      } else {
        clearBranch(&r.gdChargeCurrent, &r.gdChargeDerivG, &r.gdChargeDerivD, &r.gdChargeDerivB);
      }
      if (hasGs) {
        const Grad<T> k = meyer(kMosStateGsMeyer, kMosStateGsCharge, capgs, r.vgsN, &r.gsChargeCurrent);
        r.gsChargeDerivG = tsMean * k.v + k.g;
        r.gsChargeDerivB = k.b;
        r.gsChargeDerivD = k.d;
      } else {
        clearBranch(&r.gsChargeCurrent, &r.gsChargeDerivG, &r.gsChargeDerivD, &r.gsChargeDerivB);
      }
      if (hasGb) {
        const Grad<T> k = meyer(kMosStateGbMeyer, kMosStateGbCharge, capgb, r.vgsN - vbsN, &r.gbChargeCurrent);
        r.gbChargeDerivD = k.d;
        r.gbChargeDerivB = k.b - tsMean * k.v;
        r.gbChargeDerivG = k.g + tsMean * k.v;
      } else {
        clearBranch(&r.gbChargeCurrent, &r.gbChargeDerivG, &r.gbChargeDerivD, &r.gbChargeDerivB);
      }
    }
    r.bdChargeCurrent = integrate(kMosStateBdCharge, sM * qbd);
    r.bdChargeDerivD = ag0 * sM * qbdD;
    r.capbd = ag0 * sM * qbdB;
    r.bsChargeCurrent = integrate(kMosStateBsCharge, sM * qbs);
    r.capbs = ag0 * sM * qbsB;
    between(m1RhsGdCharge,
            r.gdChargeCurrent - r.gdChargeDerivG * lgs - r.gdChargeDerivD * lds - r.gdChargeDerivB * lbs);
    between(m1RhsGsCharge,
            r.gsChargeCurrent - r.gsChargeDerivG * lgs - r.gsChargeDerivB * lbs - r.gsChargeDerivD * lds);
    between(m1RhsGbCharge,
            r.gbChargeCurrent - r.gbChargeDerivD * lds - r.gbChargeDerivB * lbs - r.gbChargeDerivG * lgs);
    between(m1RhsBdCharge, r.bdChargeCurrent - r.bdChargeDerivD * lds - r.capbd * lbs);
    between(m1RhsBsCharge, r.bsChargeCurrent - r.capbs * lbs);
  } else {
    clearChargeTerms(r);
  }

  // 12. The operating point of a run that uses initial conditions is its
  // first accepted point.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + base, state0 + base,
                sizeof(double) * (ChargeModel ? (kDouble ? kMosChargeModelDoubleStates : kMosChargeModelWideStates)
                                              : (kDouble ? kMosDoubleStates : kMosWideStates)));

  // 13. The right-hand side and the matrix.
  mos1AddRhs(rhsCurrents, rhs, d, instance->multiplier);
  stampEntries(r, V::cells(circuit, d, model, instance->loadPartition), d.entryMasks, instance->multiplier);
  if constexpr (!kDouble)
    d.r.assign(r);
  return OK;
}

// The instances of a run, as loadInstanceRun does, with the pass read once
// and the load compiled for the pass's path.
template <class T, bool ChargeModel> int loadMos1Run(Circuit* circuit, const InstanceInfo* entries, int count, int* at) {
  const Mos1Pass<T> pass(circuit);
  const auto run = [&]<Mos1Path Path>() {
    return loadInstanceRun(entries, count, at,
                           [&pass](DEVinstance* instance) { return loadMos1<T, ChargeModel, Path>(pass, instance); });
  };
  switch (pass.path()) {
  case Mos1Path::TransientFirstOrder:
    return run.template operator()<Mos1Path::TransientFirstOrder>();
  case Mos1Path::TransientTrapezoidal2:
    return run.template operator()<Mos1Path::TransientTrapezoidal2>();
  case Mos1Path::AnyMode:
    break;
  }
  return run.template operator()<Mos1Path::AnyMode>();
}

} // namespace

int MOS1_DC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<double, false>(Mos1Pass<double>(circuit), instance);
}
int MOS1_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<Real80, false>(Mos1Pass<Real80>(circuit), instance);
}
int MOS1_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<Quad, false>(Mos1Pass<Quad>(circuit), instance);
}
int MOS1_DC_YC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<double, true>(Mos1Pass<double>(circuit), instance);
}
int MOS1_DC_YC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<Real80, true>(Mos1Pass<Real80>(circuit), instance);
}
int MOS1_DC_YC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMos1<Quad, true>(Mos1Pass<Quad>(circuit), instance);
}
int MOS1_DC_runLoad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadMos1Run<double, false>(circuit, entries, count, at);
}
int MOS1_DC_runLoadExt(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadMos1Run<Real80, false>(circuit, entries, count, at);
}
int MOS1_DC_runLoadQuad(Circuit* circuit, const InstanceInfo* entries, int count, int, int* at) {
  return loadMos1Run<Quad, false>(circuit, entries, count, at);
}
