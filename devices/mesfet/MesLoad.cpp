// The MESFET's load, in 80-bit arithmetic in every precision mode. In the
// double and 80-bit modes it reads the 80-bit solution and stamps the 80-bit
// cells; in the binary128 mode it reads the binary128 solution and stamps the
// binary128 cells (looked up once after each binding), so that the device
// takes part in that mode's equations too.
#include <atomic>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "devices/Limiting.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mesfet/Mes.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/QuadCellBinding.h"

namespace {

using R = Real80;

constexpr R kVt = kMesThermalVoltage;
// About -0.129 V. Below it v is well away from zero, so the division by v in gateJunction is
// harmless.
constexpr R kReverseSwitch = -5 * kMesThermalVoltage;
// Must agree with kChargeVmax in MesSetup.cpp: MEStemperature refuses a pb at or below that value,
// which keeps the square roots in gateCharge positive.
constexpr double kVmax = 0.5;
// Sets how softly the gate charge bends at vto: when veff1 equals vto, vnew1 is vto + 0.1 V.
constexpr double kDeltaSquared = 0.2 * 0.2;

// Selects the solution, right-hand side and matrix cells for loadMes by cell type. The primary
// template has no definition, so another cell type fails to compile.
template <class Cell> struct MesVectors;

template <> struct MesVectors<Real80> {
  static Real80* const* cells(Circuit*, MES_instance& z, int) { return z.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <> struct MesVectors<Quad> {
  static Quad* const* cells(Circuit* circuit, MES_instance& z, int core) {
    // MESbindMatrix clears the flag, which makes the next load look the cells up again. Taking the
    // rows from mesEntryNodes gives quadElements the same MesEntry indexing as elements.
    bindQuadCellsOnce(z.quadElementsBound, [&] {
      int rows[mesEntryCount][2];
      mesEntryNodes(z, rows);
      for (int k = 0; k < mesEntryCount; ++k)
        z.quadElements[k] = devif_FindElementMP(circuit, rows[k][0], rows[k][1], core);
    });
    return z.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

// A gate junction of saturation current csat: its current and conductance,
// continued as csat / v below -5 vt.
struct Junction {
  R current;
  R conductance;
};

// At v = 0 the current is 0 and the conductance csat / vt + gmin. In the reverse branch the
// current is -csat + gmin v, and the conductance is the ratio current / v rather than the
// derivative.
Junction gateJunction(R v, R csat, double gmin) {
  if (v > kReverseSwitch) {
    const R e = std::exp(v / kVt);
    return {csat * (e - 1) + gmin * v, csat * e / kVt + gmin};
  }
  const R g = gmin - csat / v;
  return {g * v, g};
}

// The gate charge at (va, vb) with the values the capacitances need.
struct GateCharge {
  R charge;
  R veroot;
  R veff1;
  R vnroot;
  R qroot;
};

// Smooths the larger (veff1) and the smaller (veff2) of the two voltages, so that the charge has
// no kink where drain and source swap roles. With alpha = 2 and va = vb, veroot is 0.5 and the two
// lie 0.25 V above and below va.
GateCharge gateCharge(const MES_model& model, R czgs, R czgd, R va, R vb) {
  const R veroot = std::sqrt((va - vb) * (va - vb) + 1 / (R(model.alpha) * model.alpha));
  const R veff1 = 0.5 * (va + vb + veroot);
  const R veff2 = veff1 - veroot;
  const R vnroot = std::sqrt((veff1 - model.vto) * (veff1 - model.vto) + kDeltaSquared);
  const R vnew1 = 0.5 * (veff1 + model.vto + vnroot);
  R ext = 0, vnew = vnew1;
  // Beyond 0.5 V the charge goes on as a straight line. For pb = 1 its slope is 1 / sqrt(0.5) =
  // 1.414, the slope of the root expression at that point, so charge and capacitance both stay
  // continuous.
  if (vnew1 >= kVmax) {
    ext = (vnew1 - kVmax) / std::sqrt(1 - R(kVmax) / model.pb);
    vnew = kVmax;
  }
  const R qroot = std::sqrt(1 - vnew / model.pb);
  return {czgs * (2 * model.pb * (1 - qroot) + ext) + czgd * veff2, veroot, veff1, vnroot, qroot};
}

// Picks the junction voltages for the current mode, limits them, evaluates junctions, channel and
// gate charge there, then stamps the linearised device. Voltages and currents are kept in device
// polarity; the type factor converts them on reading the solution and on writing the right-hand
// side.
template <class Cell> int loadMes(Circuit* circuit, DEVinstance* instance) {
  using V = MesVectors<Cell>;
  MES_instance& z = mesInstance(instance);
  const MES_model& model = mesModel(instance->model);
  const std::uint32_t mode = circuit->mode;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  double* state2 = circuit->states[2];
  const Cell* x = V::solution(circuit);
  Cell* rhs = V::rhs(circuit);
  const R type = model.polarity;
  // Applied only when stamping: the operating point kept in the instance includes the area but not
  // the multipliers.
  const R a = R(z.m) * instance->multiplier;
  const R area = z.area;
  const R betaA = model.beta * area, csat = model.is * area;
  const R gdpr = model.drainConductance * area, gspr = model.sourceConductance * area;
  const R czgs = model.cgs * area, czgd = model.cgd * area;
  const double gmin = circuit->gmin;
  const auto v = [&](int node) { return static_cast<R>(x[node]); };

  const R xfact = circuit->previousSteps[1] != 0 ? R(circuit->timeStep) / circuit->previousSteps[1] : R(0);
  const R vgsA = type * (v(z.gateNode) - v(z.sourcePrimeNode));
  const R vgdA = type * (v(z.gateNode) - v(z.drainPrimeNode));
  const R vdsA = type * (v(z.drainPrimeNode) - v(z.sourcePrimeNode));
  // Stays true on the paths that skip limiting, so a pass on preset voltages counts as not
  // converged, apart from the exception made where the count is raised.
  bool limited = true;
  bool changed = true;
  R vgs, vgd;
  const bool limit = !(mode & (initSmallSignal | initTransient | initJunction)) && !((mode & initFix) && z.off);
  if (mode & initSmallSignal) {
    vgs = state0[w + kMesStateVgs];
    vgd = state0[w + kMesStateVgd];
  } else if (mode & initTransient) {
    vgs = state1[w + kMesStateVgs];
    vgd = state1[w + kMesStateVgd];
  } else if ((mode & initJunction) && (mode & modeTransientOp) && (mode & modeUseIc)) {
    vgs = type * z.icVgs;
    // Follows from vds = vgs - vgd: icVgs = -0.5 and icVds = 2 give vgd = -2.5 on an n-channel
    // device.
    vgd = vgs - type * z.icVds;
  } else if ((mode & initJunction) && z.off) {
    vgs = vgd = 0;
  } else if (mode & initJunction) {
    vgs = vgd = -1;
  } else if ((mode & initFix) && z.off) {
    vgs = vgd = 0;
  } else if (mode & initPredict) {
    // The limiters below compare against state 0, so it must first hold the last time point's
    // voltages.
    state0[w + kMesStateVgs] = state1[w + kMesStateVgs];
    state0[w + kMesStateVgd] = state1[w + kMesStateVgd];
    // Extrapolates linearly. With a step twice the previous one (xfact = 2) and past voltages of
    // -0.5 and, before that, -0.6, the prediction is 3 * -0.5 + 2 * 0.6 = -0.3.
    vgs = (1 + xfact) * state1[w + kMesStateVgs] - xfact * state2[w + kMesStateVgs];
    vgd = (1 + xfact) * state1[w + kMesStateVgd] - xfact * state2[w + kMesStateVgd];
  } else {
    vgs = vgsA;
    vgd = vgdA;
    changed = false;
  }
  // Junction steps count as not converged; the gate limiter's do not. Any
  // change of the voltages moves the linearisation away from the solution,
  // which the incremental right-hand side must then take into account.
  if (limit) {
    int flag = 0;
    vgs = limitJunctionVoltageExt(vgs, state0[w + kMesStateVgs], kMesThermalVoltage, model.vcrit, &flag);
    limited = flag != 0;
    vgd = limitJunctionVoltageExt(vgd, state0[w + kMesStateVgd], kMesThermalVoltage, model.vcrit, &flag);
    limited = limited || flag != 0;
    bool gateGs = false, gateGd = false;
    vgs = limitGateVoltageExt(vgs, state0[w + kMesStateVgs], model.vto, &gateGs);
    vgd = limitGateVoltageExt(vgd, state0[w + kMesStateVgd], model.vto, &gateGd);
    changed = changed || limited || gateGs || gateGd;
  }
  // Taken from the limited voltages instead of vdsA, so that the three branch voltages stay
  // consistent.
  const R vds = vgs - vgd;

  const Junction gs = gateJunction(vgs, csat, gmin);
  const Junction gd = gateJunction(vgd, csat, gmin);
  R ggs = gs.conductance, ggd = gd.conductance;
  R cg = gs.current + gd.current, cgd = gd.current;
  // Saved before the companion conductances are added to ggs and ggd.
  z.ggsJunction = static_cast<double>(ggs);
  z.ggdJunction = static_cast<double>(ggd);

  // The drain current with its derivatives by vgs (gm) and vds (gds); in
  // inverse operation the drain and source change roles.
  R cdrain = 0, gm = 0, gds = 0;
  const bool normal = vds >= 0;
  const R vgt = (normal ? vgs : vgd) - model.vto;
  if (vgt > 0) {
    const R prod = normal ? 1 + model.lambda * vds : 1 - model.lambda * vds;
    const R den = 1 + model.b * vgt;
    const R afact = betaA * prod * vgt;
    const R vdsMagnitude = normal ? vds : -vds;
    R sat = 1, slope = 0; // the cubic approach to saturation and its derivative by |vds|
    // The cubic reaches 1 with zero slope at 3 / alpha. For alpha = 2 that is 1.5 V; at 0.75 V
    // lfact is 0.5, sat 0.875 and slope 0.5.
    if (vdsMagnitude < 3 / model.alpha) {
      const R lfact = 1 - model.alpha * vdsMagnitude / 3;
      sat = 1 - lfact * lfact * lfact;
      slope = model.alpha * lfact * lfact;
    }
    const R current = vgt * afact * sat / den;
    // The derivative of vgt^2 / den is vgt (1 + den) / den^2, since den = 1 + b vgt.
    const R byVgt = afact * (1 + den) * sat / (den * den);
    const R byVds = betaA * vgt * vgt * (slope * prod + model.lambda * sat) / den;
    if (normal) {
      cdrain = current;
      gm = byVgt;
      gds = byVds;
    } else {
      // Here the current is -f(vgd, -vds) with vgd = vgs - vds. By the chain rule the vgs
      // derivative is -byVgt, and the vds derivative is byVds + byVgt, written as byVds - gm.
      cdrain = -current;
      gm = -byVgt;
      gds = byVds - gm;
    }
  }
  R cd = cdrain - cgd;

  if ((mode & (modeTransient | initSmallSignal)) || ((mode & modeTransientOp) && (mode & modeUseIc))) {
    const R vgs1 = state1[w + kMesStateVgs], vgd1 = state1[w + kMesStateVgd];
    const GateCharge at = gateCharge(model, czgs, czgd, vgs, vgd);
    const R r = (vgs - vgd) / at.veroot;
    // The derivatives of veff1 by vgs and vgd, which add up to 1; for veff2 they swap places. That
    // is why capgs and capgd below use them crosswise.
    const R d1 = 0.5 * (1 + r), d2 = 0.5 * (1 - r);
    const R cnew = 0.5 * (1 + (at.veff1 - model.vto) / at.vnroot) * czgs / at.qroot;
    const R capgs = czgd * d2 + cnew * d1;
    const R capgd = cnew * d2 + czgd * d1;
    if (mode & initTransient)
      state1[w + kMesStateQgs] = state1[w + kMesStateQgd] = static_cast<double>(at.charge);
    const R q = at.charge, qs1 = gateCharge(model, czgs, czgd, vgs1, vgd).charge;
    const R qd1 = gateCharge(model, czgs, czgd, vgs, vgd1).charge;
    const R q11 = gateCharge(model, czgs, czgd, vgs1, vgd1).charge;
    // Each share averages the effect of its own voltage step with the other voltage old and new.
    // With q = 10, qs1 = 6, qd1 = 7 and q11 = 4 the shares are 3.5 and 2.5, together exactly q -
    // q11, so no charge is lost.
    state0[w + kMesStateQgs] = static_cast<double>(state1[w + kMesStateQgs] + 0.5 * (q - qs1 + qd1 - q11));
    state0[w + kMesStateQgd] = static_cast<double>(state1[w + kMesStateQgd] + 0.5 * (q + qs1 - qd1 - q11));
    if (!((mode & modeTransientOp) && (mode & modeUseIc))) {
      // A small-signal load only leaves the capacitances in the charge slots and returns before
      // any stamping; the other operating-point values remain those of the previous load.
      if (mode & initSmallSignal) {
        state0[w + kMesStateQgs] = static_cast<double>(capgs);
        state0[w + kMesStateQgd] = static_cast<double>(capgd);
        return OK;
      }
      if (mode & initTransient) {
        state1[w + kMesStateQgs] = state0[w + kMesStateQgs];
        state1[w + kMesStateQgd] = state0[w + kMesStateQgd];
      }
      integrateState<double>(circuit, w + kMesStateQgs, nullptr);
      integrateState<double>(circuit, w + kMesStateQgd, nullptr);
      const R ag0 = circuit->integCoeffs[0];
      ggs += ag0 * capgs;
      ggd += ag0 * capgd;
      // The gate-drain charging current is taken from cd and added to cgd, so cd + cgd remains the
      // pure channel current that cdreq relies on.
      cg += state0[w + kMesStateQgsCurrent] + state0[w + kMesStateQgdCurrent];
      cd -= state0[w + kMesStateQgdCurrent];
      cgd += state0[w + kMesStateQgdCurrent];
      if (mode & initTransient) {
        state1[w + kMesStateQgsCurrent] = state0[w + kMesStateQgsCurrent];
        state1[w + kMesStateQgdCurrent] = state0[w + kMesStateQgdCurrent];
      }
    }
  }

  if (!((mode & initFix) && (mode & modeUseIc)) && limited) {
    // Atomic because loads may run on several threads sharing this circuit.
    std::atomic_ref<std::int32_t>(circuit->nonConvergedCount).fetch_add(1);
    devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
  }
  state0[w + kMesStateVgs] = static_cast<double>(vgs);
  state0[w + kMesStateVgd] = static_cast<double>(vgd);
  z.cg = static_cast<double>(cg);
  z.cd = static_cast<double>(cd);
  z.cgd = static_cast<double>(cgd);
  z.gm = static_cast<double>(gm);
  z.gds = static_cast<double>(gds);
  z.ggs = static_cast<double>(ggs);
  z.ggd = static_cast<double>(ggd);

  // Norton sources of the gate-drain, gate-source and drain branches, or
  // under incremental iteration their residuals.
  R dvgs = vgs, dvgd = vgd, dvds = vds;
  // The incremental system solves for a correction, so a conductance enters only through the
  // distance between the linearisation voltage and the solution. At the solution itself that
  // distance is zero and the plain branch currents remain.
  if (incremental) {
    dvgs = changed ? vgs - vgsA : 0;
    dvgd = changed ? vgd - vgdA : 0;
    dvds = changed ? vds - vdsA : 0;
  }
  const R ceqgd = type * (cgd - ggd * dvgd);
  const R ceqgs = type * (cg - cgd - ggs * dvgs);
  const R cdreq = type * (cd + cgd - gds * dvds - gm * dvgs);
  // The three contributions cancel in sum, as current conservation requires; keep that when
  // changing a sign.
  rhs[z.gateRhs] -= static_cast<Cell>(a * (ceqgs + ceqgd));
  rhs[z.drainPrimeRhs] += static_cast<Cell>(a * (ceqgd - cdreq));
  rhs[z.sourcePrimeRhs] += static_cast<Cell>(a * (ceqgs + cdreq));
  // The series resistors are linear and otherwise need only matrix entries, but a residual must
  // include their present currents. With a zero resistance the conductance is 0 and so is the
  // term.
  if (incremental) {
    const R irs = a * gspr * (v(z.sourcePrimeNode) - v(z.sourceNode));
    const R ird = a * gdpr * (v(z.drainNode) - v(z.drainPrimeNode));
    rhs[z.sourcePrimeRhs] -= static_cast<Cell>(irs);
    rhs[z.sourceRhs] += static_cast<Cell>(irs);
    rhs[z.drainRhs] -= static_cast<Cell>(ird);
    rhs[z.drainPrimeRhs] += static_cast<Cell>(ird);
  }

  Cell* const* e = V::cells(circuit, z, instance->loadPartition);
  // Adds rather than assigns, because entries coincide when an internal node is joined to its
  // terminal. No type factor appears: polarity enters both voltage and current and cancels.
  const auto add = [&](int entry, R value) { *e[entry] += static_cast<Cell>(a * value); };
  add(mesDDp, -gdpr);
  add(mesGDp, -ggd);
  add(mesGSp, -ggs);
  add(mesSSp, -gspr);
  add(mesDpD, -gdpr);
  add(mesDpG, gm - ggd);
  add(mesDpSp, -(gds + gm));
  add(mesSpG, -(ggs + gm));
  add(mesSpS, -gspr);
  add(mesSpDp, -gds);
  add(mesDD, gdpr);
  add(mesGG, ggd + ggs);
  add(mesSS, gspr);
  // Each matrix row sums to zero, so a shift common to all node voltages drives no current. A new
  // conductance has to be added to a diagonal entry and subtracted off it.
  add(mesDpDp, gdpr + gds + ggd);
  add(mesSpSp, gds + gspr + gm + ggs);
  return OK;
}

} // namespace

// The thread argument is ignored; the partition comes from the instance itself.
int MESinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMes<Real80>(circuit, instance);
}
int MESinstLoadQuad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  return loadMes<Quad>(circuit, instance);
}
