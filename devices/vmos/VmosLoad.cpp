// The VMOS load: one template over the precision of its arithmetic (double,
// 80-bit, binary128). The double and 80-bit loads stamp the 80-bit cells, the
// binary128 load the binary128 cells, looked up once after each binding.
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
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/vmos/Vmos.h"
#include "devices/vmos/VmosStamp.h"

namespace {

constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
constexpr double kInversePi = 0.318309886183791;
constexpr double kInverseTwoPi = 0.159154943091895;
constexpr double kExp709 = 8.218407461554972e307;

// The slot of a double-layout state k >= 6 in the load's precision.
template <class T> constexpr int slot(int k) { return std::is_same_v<T, double> ? k : 2 * k - 6; }

template <class T> struct VmosVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, VMOS_instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct VmosVectors<Quad> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, VMOS_instance& d, int core) {
    bindQuadCellsOnce(d.quadElementsFound, [&] {
      for (int k = 0; k < kVmosCellCount; ++k)
        d.quadElements[k] =
            devif_FindElementMP(circuit, d.nodes[kVmosCells[k].row], d.nodes[kVmosCells[k].column], core);
    });
    return d.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// A junction's current and its derivative, device polarity, one device.
template <class T> struct Junction {
  T current, conductance;
};

// The diode law, held to a straight line at 709 vt so that the exponential
// cannot overflow, and linear in reverse.
template <class T> Junction<T> junctionCurrent(T v, double satCur, double vt, double gmin) {
  const T isat = static_cast<T>(satCur), t = static_cast<T>(vt);
  if (v > 0 && v < 709 * t) {
    const T e = prec::exp(v / t);
    return {isat * (e - 1) + gmin * v, isat * e / t + gmin};
  }
  if (v > 0)
    return {isat * T(kExp709) + gmin * v, T(gmin)};
  const T g = isat / t + gmin;
  return {g * v, g};
}

// A junction's depletion charge and capacitance: the grading law below
// fc pb, its tangent polynomial above.
template <class T> Junction<T> junctionCharge(T v, const VMOS_model& model, const VMOS_instance& d, double czb,
                                              double czbsw, double f2, double f3, double f4) {
  if (czb == 0 && czbsw == 0)
    return {T(0), T(0)};
  if (v >= T(d.tDepCap))
    return {f4 + v * (f2 + T(0.5) * f3 * v), f2 + f3 * v};
  const T arg = 1 - v / T(d.tBulkPot);
  // One grading term: its share of Q/pb and of C.
  const auto term = [&](double n) -> Junction<T> {
    if (n == 1)
      return {-prec::log(arg), 1 / arg};
    const T s = prec::pow(arg, T(-n));
    return {(1 - arg * s) / T(1 - n), s};
  };
  const Junction<T> bottom = term(model.mj), side = term(model.mjsw);
  return {T(d.tBulkPot) * (czb * bottom.current + czbsw * side.current),
          czb * bottom.conductance + czbsw * side.conductance};
}

// The gate-drain charge (less its value at zero voltage) and capacitance at
// the device-polarity gate-drain voltage: cgdmin well below vtcgd, cgdmax
// well above, joined by two arc tangents.
template <class T> Junction<T> gateDrainCharge(T vgd, const VMOS_model& model) {
  const T u = T(model.vtcgd) - vgd;
  const double x1 = model.xg1cgd, x2 = model.xg2cgd;
  T q1, c1, q2, c2;
  if (x1 != 0) {
    q1 = model.cgdmin * (u * prec::atan(-x1 * u) * kInversePi + T(0.5) * vgd +
                         prec::log(1 + T(x1 * x1) * u * u) * kInverseTwoPi / x1);
    c1 = model.cgdmin * (T(0.5) + prec::atan(x1 * u) * kInversePi);
  } else {
    q1 = model.cgdmin * T(0.5) * vgd;
    c1 = T(model.cgdmin * 0.5);
  }
  if (x2 != 0) {
    q2 = model.cgdmax * (u * prec::atan(x2 * u) * kInversePi + T(0.5) * vgd -
                         prec::log(1 + T(x2 * x2) * u * u) * kInverseTwoPi / x2);
    c2 = model.cgdmax * (T(0.5) - prec::atan(x2 * u) * kInversePi);
  } else {
    q2 = model.cgdmax * T(0.5) * vgd;
    c2 = T(model.cgdmax * 0.5);
  }
  return {q1 + q2 - model.gdChargeOffset, c1 + c2};
}

template <class T> int loadVmos(Circuit* circuit, DEVinstance* instance) {
  using V = VmosVectors<T>;
  using Cell = typename V::Cell;
  constexpr bool kDouble = std::is_same_v<T, double>;
  VMOS_instance& d = vmosInstance(instance);
  const VMOS_model& model = vmosModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int base = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const double type = model.type;
  const T ts = static_cast<T>(type);
  const double m = d.m;

  // 1. The iterate's internal voltages and the drops across the resistances.
  d.dcCurrentsValid = 0;
  const auto node = [&](int local) { return x[d.nodes[local]]; };
  const T vdsSol = static_cast<T>(node(vmosDp) - node(vmosSp));
  const T vgsSol = static_cast<T>(node(vmosGp) - node(vmosSp));
  const T vbsSol = static_cast<T>(node(vmosB) - node(vmosSp));
  const auto drop = [&](int outer, int inner) {
    return incremental ? static_cast<T>(node(outer) - node(inner)) : T(0);
  };

  // 2. and 3. The voltages of this evaluation, limited against the last.
  T vds, vgs, vbs;
  bool adjusted = true; // set apart from the solution
  if (((mode & initFix) && d.off) || ((mode & initTransient) && (mode & modeUseIc))) {
    vds = vgs = vbs = 0;
  } else if (mode & initJunction) {
    vds = 0;
    vgs = static_cast<T>(d.tVto);
    vbs = static_cast<T>(-type);
  } else {
    using R = std::conditional_t<std::is_same_v<T, Real80>, Real80, double>;
    const MosTerminalVoltages<T> v = mosStartingVoltages<R, T>(
        circuit, instance, base, {kVmosStateVds, kVmosStateVgs, kVmosStateVbs}, {vdsSol, vgsSol, vbsSol},
        {d.r.von, d.vt, d.vcritSource, d.vcritDrain, type}, adjusted);
    vds = v.vds;
    vgs = v.vgs;
    vbs = v.vbs;
  }

  // 4. Stored voltages.
  state0[base + kVmosStateVds] = static_cast<double>(vds);
  state0[base + kVmosStateVgs] = static_cast<double>(vgs);
  state0[base + kVmosStateVbs] = static_cast<double>(vbs);

  // 5. Device polarity.
  const T vdsT = ts * vds, vgsT = ts * vgs, vbsT = ts * vbs;
  const T vbdT = vbsT - vdsT, vgdT = vgsT - vdsT;

  // 6. Junction diodes.
  const double gmin = circuit->gmin;
  const Junction<T> bs = junctionCurrent(vbsT, d.tSatCur, d.vt, gmin);
  const Junction<T> bd = junctionCurrent(vbdT, d.tSatCur, d.vt, gmin);

  // 7. The channel in its conducting direction, with the derivatives of the
  // current by the device-polarity vgs, vbs and vds.
  VmosResults<T> r{};
  const bool forward = !(vdsT < 0);
  const T sign = forward ? T(1) : T(-1);
  const T vdsm = sign * vdsT;
  const T vb = forward ? vbsT : vbdT;
  T sarg, sargB; // and its derivative by vb
  if (vb > 0) {
    const double root = std::sqrt(d.tPhi);
    sarg = root - vb / (2 * root);
    sargB = T(-0.5 / root);
    if (sarg < 0)
      sarg = sargB = 0;
  } else {
    sarg = prec::sqrt(T(d.tPhi) - vb);
    sargB = T(-0.5) / sarg;
  }
  const T von = ts * T(d.tVbi) + model.gamma * sarg;
  const T vgst = (forward ? vgsT : vgdT) - von;
  const T vgstB = -model.gamma * sargB;                        // by vbs_t
  const T vgstD = forward ? T(0) : T(-1) + model.gamma * sargB; // by vds_t
  T cd = 0, cdG = 0, cdB = 0, cdD = 0;
  if (vgst > 0) {
    const T betap = d.beta * (1 + model.lambda * vdsm);
    const T betaV = T(d.beta * model.lambda);
    T byVgst, byVdsm;
    if (vdsm < vgst) {
      cd = betap * vdsm * (vgst - T(0.5) * vdsm);
      byVgst = betap * vdsm;
      byVdsm = betaV * vdsm * (vgst - T(0.5) * vdsm) + betap * (vgst - vdsm);
    } else {
      cd = T(0.5) * betap * vgst * vgst;
      byVgst = betap * vgst;
      byVdsm = T(0.5) * betaV * vgst * vgst;
    }
    cdG = byVgst;
    cdB = byVgst * vgstB;
    cdD = byVgst * vgstD + byVdsm * sign;
  }
  r.cdrainTyped = cd;
  r.mode = sign;
  r.von = von;
  r.cbdTyped = bd.current;

  // 8. Charges and their capacitances, device polarity, one device.
  const bool dcMode = (mode & kDcModes) != 0;
  const bool smallSignal = (mode & initSmallSignal) != 0;
  Junction<T> qgd{}, qbd{}, qbs{};
  T qgs = 0, qgb = 0;
  if (!dcMode || smallSignal) {
    qbs = junctionCharge(vbsT, model, d, d.czbs, d.czbssw, d.f2s, d.f3s, d.f4s);
    qbd = junctionCharge(vbdT, model, d, d.czbd, d.czbdsw, d.f2d, d.f3d, d.f4d);
    qgd = gateDrainCharge(vgdT, model);
    qgs = model.cgso * vgsT;
    qgb = model.cgbo * (vgsT - vbsT);
  }

  // 9. Static results in the circuit's polarity, scaled by m.
  const T mT = static_cast<T>(m);
  const T mType = static_cast<T>(m * type);
  r.Id = sign * mType * cd;
  r.gm = sign * mT * cdG;
  r.gmbs = sign * mT * cdB;
  r.gds = sign * mT * cdD;
  r.Ibs = mType * bs.current;
  r.gbs = mT * bs.conductance;
  r.Ibd = mType * bd.current;
  r.gbdBs = mT * bd.conductance;
  r.gbdDs = -mT * bd.conductance;
  const Cell M = static_cast<Cell>(instance->multiplier);
  const auto between = [&](int from, int to, T current) {
    rhs[d.rhsRows[from]] -= M * static_cast<Cell>(current);
    rhs[d.rhsRows[to]] += M * static_cast<Cell>(current);
  };
  // The resistors' currents are the drops of the iterate, which only
  // incremental iteration has (the plain right-hand side of a resistor is 0).
  const auto series = [&](double conductance, int outer, int inner, T* g, T* current) {
    *g = static_cast<T>(m * conductance);
    *current = *g * drop(outer, inner);
    if (incremental)
      between(outer, inner, *current);
  };
  series(model.rg != 0 ? model.gateConductance : 0.0, vmosG, vmosGp, &r.gg, &r.Irg);
  series(model.rs != 0 ? model.sourceConductance : 0.0, vmosS, vmosSp, &r.gs, &r.Irs);
  series(d.gdT, vmosD, vmosDp, &r.gd, &r.Ird);

  // 10. Norton sources of the static currents: with plain iteration the
  // linearisation at the evaluated voltages; under incremental iteration the
  // residual, corrected by the step from the iterate when the voltages were
  // set apart from it.
  const T lds = !incremental ? vds : adjusted ? vds - vdsSol : T(0);
  const T lgs = !incremental ? vgs : adjusted ? vgs - vgsSol : T(0);
  const T lbs = !incremental ? vbs : adjusted ? vbs - vbsSol : T(0);
  between(vmosB, vmosDp, r.Ibd - r.gbdBs * lbs - r.gbdDs * lds);
  between(vmosB, vmosSp, r.Ibs - r.gbs * lbs);
  between(vmosDp, vmosSp, r.Id - r.gds * lds - r.gmbs * lbs - r.gm * lgs);

  // 11. Charges: integrated in transient, capacitances alone for the
  // small-signal refresh, nothing in DC.
  const auto capacitances = [&](T scale) {
    const T s = scale * mT;
    r.CgdGs = s * qgd.conductance;
    r.CgdDs = -s * qgd.conductance;
    r.Cgs = s * T(model.cgso);
    r.CgbGs = s * T(model.cgbo);
    r.CgbBs = -s * T(model.cgbo);
    r.CbdBs = s * qbd.conductance;
    r.CbdDs = -s * qbd.conductance;
    r.Cbs = s * qbs.conductance;
  };
  if (smallSignal) {
    capacitances(T(1));
  } else if (!dcMode) {
    const auto integrate = [&](int k, T charge) {
      const int at = base + slot<T>(k);
      writeState<T>(state0, at, mType * charge);
      if (mode & initTransient)
        writeState<T>(state1, at, mType * charge);
      integrateState<T>(circuit, at, nullptr);
      return readState<T>(state0, at + kStateSlots<T>);
    };
    r.iQgd = integrate(kVmosStateGdCharge, qgd.current);
    r.iQgs = integrate(kVmosStateGsCharge, qgs);
    r.iQgb = integrate(kVmosStateGbCharge, qgb);
    r.iQbd = integrate(kVmosStateBdCharge, qbd.current);
    r.iQbs = integrate(kVmosStateBsCharge, qbs.current);
    capacitances(static_cast<T>(circuit->integCoeffs[0]));
    between(vmosGp, vmosDp, r.iQgd - r.CgdDs * lds - r.CgdGs * lgs);
    between(vmosGp, vmosSp, r.iQgs - r.Cgs * lgs);
    between(vmosGp, vmosB, r.iQgb - r.CgbGs * lgs - r.CgbBs * lbs);
    between(vmosB, vmosDp, r.iQbd - r.CbdBs * lbs - r.CbdDs * lds);
    between(vmosB, vmosSp, r.iQbs - r.Cbs * lbs);
  }
  // The operating point of a run that uses initial conditions is its first
  // accepted point.
  if ((mode & modeTransientOp) && (mode & modeUseIc))
    std::memcpy(state1 + base, state0 + base, sizeof(double) * (kDouble ? kVmosDoubleStates : kVmosWideStates));

  // 12. The matrix.
  VmosCellValue<T> values[kVmosCellCount];
  vmosCellValues(r, values);
  Cell* const* cells = V::cells(circuit, d, instance->loadPartition);
  for (int k = 0; k < kVmosCellCount; ++k)
    *cells[k] += M * static_cast<Cell>(values[k].conductance + values[k].charge);
  d.r.assign(r);
  return OK;
}

} // namespace

int VMOS_DC_instLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadVmos<double>(circuit, instance);
}
int VMOS_DC_instLoadExt(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadVmos<Real80>(circuit, instance);
}
int VMOS_DC_instLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadVmos<Quad>(circuit, instance);
}
