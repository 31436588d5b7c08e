// The basic capacitor's load, in double precision whatever the circuit's
// precision (arithmetic on the 80-bit cells, states as doubles), and its AC
// load. Batched instances are loaded by the batch.
#include <algorithm>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/SourceRampFactor.h"
#include "loadservices/Integration.h"
#include "devices/capacitors/Capacitor.h"
#include "devices/load/ModeWord.h"

namespace {

// The stamps of one load. In the incremental form each matrix entry times the
// previous iterate also leaves its row of the right-hand side, which then
// holds the residual of the instance's equations.
struct Stamper {
  const Real80* x;
  Real80* rhs;
  bool incremental;

  void entry(Real80* cell, Real80 value, int rhsRow, int column) const {
    *cell += value;
    if (incremental)
      rhs[rhsRow] -= value * x[column];
  }
  void source(int rhsRow, Real80 value) const { rhs[rhsRow] += value; }
};

// A conductance g between the two terminals.
void stampConductance(const Stamper& s, CAPinstance& c, Real80 g) {
  s.entry(c.cells[capPP], g, c.posRhs, c.posNode);
  s.entry(c.cells[capNN], g, c.negRhs, c.negNode);
  s.entry(c.cells[capPN], -g, c.posRhs, c.negNode);
  s.entry(c.cells[capNP], -g, c.negRhs, c.posNode);
}

// The branch row V(p) - V(n) + rowBr * I(br) and the branch current in the
// terminals' rows.
void stampBranch(const Stamper& s, CAPinstance& c, Real80 rowBr) {
  s.entry(c.branchCells[capPosBr], 1, c.posRhs, c.branchNode);
  s.entry(c.branchCells[capNegBr], -1, c.negRhs, c.branchNode);
  s.entry(c.branchCells[capBrPos], 1, c.branchRhs, c.posNode);
  s.entry(c.branchCells[capBrNeg], -1, c.branchRhs, c.negNode);
  s.entry(c.branchCells[capBrBr], rowBr, c.branchRhs, c.branchNode);
}

} // namespace

int CAPinstLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  CAPinstance& c = capInstance(instance);
  const std::uint32_t mode = circuit->mode;
  const Stamper s{circuit->solution, circuit->rhs, circuit->optionBlock->enableIncrementalIteration != 0};
  const Real80 e = static_cast<Real80>(c.m) * instance->multiplier;
  const int w = instance->firstState;
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  const bool dcModes = (mode & (modeDcOp | modeTransientOp | modeDcSweep)) != 0;
  const bool useIc = (dcModes && (mode & initJunction)) || ((mode & modeUseIc) && (mode & initTransient));
  const bool operatingPoint = (dcModes && !(mode & initSmallSignal)) || circuit->inPseudoTransient;

  Real80 capacitance = c.capTemp;
  if (operatingPoint) {
    const Real80 ramp = devif_GetPtaRampFactor(circuit);
    if (c.useBranch) {
      if (c.noinit != 0) { // open: the branch current is held at 0
        s.entry(c.branchCells[capBrBr], 1, c.branchRhs, c.branchNode);
        return OK;
      }
      // A voltage source ramp*ic in series with esr/e.
      stampBranch(s, c, -c.esr / e);
      s.source(c.branchRhs, ramp * c.ic);
      return OK;
    }
    if (circuit->optionBlock->initCondMode == 2 && c.given[capGivenIc]) {
      // e siemens towards the voltage ramp*ic.
      stampConductance(s, c, e);
      s.source(c.posRhs, e * ramp * c.ic);
      s.source(c.negRhs, -e * ramp * c.ic);
    }
    capacitance = circuit->inPseudoTransient ? c.ptaVal : c.capTemp;
  }

  Real80 v = useIc ? static_cast<Real80>(c.ic) : circuit->solution[c.posNode] - circuit->solution[c.negNode];
  if (c.given[capGivenEsr]) // back to the voltage on the capacitance itself
    v = (v - c.esr * state0[w + capStateEsrCurrent]) / (1 + c.esr * state0[w + capStateEsrConductance]);
  const bool linear = c.vc1 == 0 && c.vc2 == 0;
  const Real80 cc = linear ? capacitance : capacitance * (1 + v * (c.vc1 + c.vc2 * v));
  c.cc = static_cast<double>((mode & (initSmallSignal | modeTransient | modeAc)) ? cc : capacitance);
  if ((mode & initSmallSignal) || !(mode & (modeTransient | modeAc)))
    return OK;

  if (mode & initPredict) {
    state0[w + capStateCharge] = state1[w + capStateCharge];
  } else {
    const Real80 q = linear ? capacitance * v : capacitance * v * (1 + v * (0.5L * c.vc1 + c.vc2 * v / 3));
    state0[w + capStateCharge] = static_cast<double>(q);
    if (mode & initTransient)
      state1[w + capStateCharge] = state0[w + capStateCharge];
  }
  double history = 0.0;
  devif_Integrate(circuit, w + capStateCharge, &history);
  Real80 geq = circuit->integCoeffs[0] * cc;
  if (mode & initTransient)
    state1[w + capStateCurrent] = state0[w + capStateCurrent];
  Real80 ceq = linear ? static_cast<Real80>(history) : state0[w + capStateCurrent] - geq * v;
  if (c.given[capGivenEsr]) {
    state0[w + capStateEsrConductance] = static_cast<double>(geq);
    state0[w + capStateEsrCurrent] = static_cast<double>(ceq);
    if (c.esr != 0) { // the companion in series with the resistance
      ceq /= 1 + c.esr * geq;
      geq /= 1 + c.esr * geq;
    }
  }
  if (!c.useBranch) {
    stampConductance(s, c, e * geq);
    s.source(c.posRhs, -e * ceq);
    s.source(c.negRhs, e * ceq);
  } else {
    const Real80 g = std::max(geq, static_cast<Real80>(circuit->gmin));
    stampBranch(s, c, -1 / (e * g));
    s.source(c.branchRhs, -ceq / g);
  }
  return OK;
}

int CAPacLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 omega = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next) {
    if (capModel(m).allBatched)
      continue;
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      CAPinstance& c = capInstance(instance);
      if (c.batchHandle >= 0)
        continue;
      const Real80 e = static_cast<Real80>(c.m) * instance->multiplier;
      const Real80 b = omega * e * c.cc;
      if (c.useBranch) {
        *c.branchCells[capPosBr] += 1;
        *c.branchCells[capNegBr] -= 1;
        *c.branchCells[capBrPos] += 1;
        *c.branchCells[capBrNeg] -= 1;
        c.branchCells[capBrBr][1] += 1 / std::max(b, static_cast<Real80>(circuit->gmin));
        c.branchCells[capBrBr][0] -= c.esr / e;
        continue;
      }
      // e series R-C branches: admittance G' + jB'.
      Real80 susceptance = b, conductance = 0;
      if (c.esr != 0) {
        const Real80 x = c.esr * omega * c.cc;
        susceptance = b / (1 + x * x);
        conductance = e * c.esr * (omega * c.cc) * (omega * c.cc) / (1 + x * x);
      }
      const Real80 sign[4] = {1, 1, -1, -1}; // (p,p), (n,n), (p,n), (n,p)
      for (int k = 0; k < 4; ++k) {
        c.cells[k][0] += sign[k] * conductance;
        c.cells[k][1] += sign[k] * susceptance;
      }
    }
  }
  return OK;
}
