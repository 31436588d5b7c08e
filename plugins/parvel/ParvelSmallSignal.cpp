// The Parvel diode's operations on the results of its last load: the AC load,
// the convergence test with the names of its two quantities, node
// renumbering and the terminal-current probes.
#include <algorithm>
#include <cmath>

#include "devices/load/ModeWord.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/QuantityNames.h"
#include "plugins/parvel/Parvel.h"

// Turns the values that the last load left in each instance into AC matrix entries, convergence
// verdicts and terminal currents, without evaluating the diode equations again, so a load has to
// come first. The AC load scales the stored capacitances by the angular frequency. The convergence
// test uses the stored conductances to predict how far the Newton update moves the junction
// current and the charge-equation residual, and keeps their peaks in the circuit's state vectors.
// Probe writing sums the stored currents for the output indices registered beforehand.
int PARVELacLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 w = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      PARVEL_instance& d = parvelInstance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      // Entries accumulate because several can share one matrix element: without series resistance
      // the inner node is the anode itself. The multiplier scales each contribution for devices in
      // parallel.
      const auto add = [&](int entry, Real80 real, Real80 imaginary) {
        d.elements[entry][0] += M * real;
        d.elements[entry][1] += M * imaginary;
      };
      const Real80 bJ = w * d.capJ, bQ = w * d.capQ;
      // In these twelve entries each row and each column sums to zero, in both the real and the
      // imaginary part. A change to one conductance term therefore needs its counterparts changed
      // too. If inner and positive node coincide, the four gRs terms cancel.
      add(pvPosInner, -d.gRs, 0);
      add(pvInnerPos, -d.gRs, 0);
      add(pvPosPos, d.gRs, 0);
      add(pvInnerCharge, d.gDq, 0);
      add(pvInnerNeg, -d.gDd - d.gDq, -bJ);
      add(pvInnerInner, d.gDd + d.gRs, bJ);
      add(pvNegInner, -d.gRd - d.gDd, -bJ);
      add(pvChargeInner, d.gRd, 0);
      add(pvNegNeg, d.gRq + d.gRd + d.gDd + d.gDq, bQ + bJ);
      add(pvChargeNeg, -d.gRq - d.gRd, -bQ);
      add(pvNegCharge, -d.gRq - d.gDq, -bQ);
      add(pvChargeCharge, d.gRq, bQ);
    }
  return OK;
}

namespace {

// One tested quantity: its value at the last load and the change the last
// Newton update makes to it.
struct TestedQuantity {
  double value;
  double change;
  int peakSlot;
};

// Whether the quantity failed the test; keeps its running peak in the state.
bool quantityFails(Circuit* circuit, DEVinstance* instance, const TestedQuantity& q, ConvTestReport* report,
                   int index) {
  // The larger magnitude before or after the update sets the scale, so a value falling from 1e-3
  // to 0 is still judged against 1e-3.
  const double size = std::max(std::fabs(q.value + q.change), std::fabs(q.value));
  const int slot = instance->firstState + q.peakSlot;
  // The earlier peak is read from state 1 and the new one written to state 0, so repeated
  // iterations at one point start from the same peak.
  const double previous = circuit->states[1][slot];
  circuit->states[0][slot] = std::max(previous, size);
  const double tolerance = (size + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
  if (report && report->traceEnabled && report->traceList) {
    const double entry[4] = {static_cast<double>(report->traceIndex), q.value, q.change, tolerance};
    devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, index);
  }
  return tolerance < std::fabs(q.change);
}

} // namespace

int PARVELconvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  const bool incremental = *circuit->incrementalIteration != 0;
  const auto update = [&](int node) {
    // In incremental mode the right-hand side already holds the update; otherwise it holds the new
    // solution. Going from 0.70 to 0.72 gives 0.02 either way.
    return static_cast<double>(incremental ? circuit->rhs[node] : circuit->rhs[node] - circuit->solution[node]);
  };
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const PARVEL_instance& d = parvelInstance(instance);
      if ((circuit->mode & initFix) && d.off)
        continue;
      const double dvd = update(d.innerNode) - update(d.negNode);
      const double dvq = update(d.chargeNode) - update(d.negNode);
      const TestedQuantity current{d.iD, dvd * d.gDd + dvq * d.gDq, kParvelStatePeakCurrent};
      const TestedQuantity residual{d.R, dvd * d.gRd + dvq * d.gRq, kParvelStatePeakResidual};
      int failures = quantityFails(circuit, instance, current, report, 0) ? 1 : 0;
      // Without tracing the second quantity is tested only when the first passed.
      if (tracing || failures == 0)
        failures += quantityFails(circuit, instance, residual, report, 1) ? 1 : 0;
      if (failures == 0)
        continue;
      // One failure is enough to reject the iteration, so the remaining instances of this model
      // are visited only for recording or tracing.
      circuit->nonConvergedCount += failures;
      if (reportEvery)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
      else if (!tracing)
        break;
    }
  return OK;
}

// The order matches the indices 0 and 1 that the convergence test passes to its trace.
int PARVELinternalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  return fillQuantityNames(names, {devif_InternString(circuit, "BIM"), devif_InternString(circuit, "BQM")}) ? OK
                                                                                                            : E_NOMEM;
}

int PARVELrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  PARVEL_instance& d = parvelInstance(instance);
  for (std::int32_t* node : {&d.posNode, &d.negNode, &d.innerNode, &d.chargeNode})
    *node = map[*node];
  return OK;
}

int PARVELprobeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  PARVEL_instance& d = parvelInstance(instance);
  if (probe == kParvelCurrentP)
    d.probeIndexP = outputIndex;
  else if (probe == kParvelCurrentN)
    d.probeIndexN = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

void PARVELprobeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const PARVEL_instance& d = parvelInstance(instance);
      const double M = instance->multiplier;
      // An index of 0 means that no probe was registered.
      if (d.probeIndexP > 0)
        output->writeValue(0.0, (d.iD + d.iJ) * M, d.probeIndexP);
      if (d.probeIndexN > 0)
        output->writeValue(0.0, -(d.R + d.iQ + d.iJ + d.iD) * M, d.probeIndexN);
    }
}
