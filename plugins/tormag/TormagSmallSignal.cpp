// The Tormag winding's operations on the results of its last load: the AC
// load, the convergence test of the core equation with its name, node
// renumbering and the probe of the current into N.
#include <algorithm>
#include <cmath>

#include "devices/load/ModeWord.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "plugins/client/HostForwarders.h"
#include "plugins/client/QuantityNames.h"
#include "plugins/tormag/Tormag.h"

// Applies the linearised winding equations left by the last load to three jobs: the AC matrix, the
// test of the core equation and the current probe. The AC load and the test share the slopes gLi
// and gLv, taken against the branch current and the core unknown. The branch current is that of
// one winding; the multiplier comes in where currents reach the nodes or the probe.
int TormagAcLoad(DEVmodel* models, Circuit* circuit) {
  const Real80 w = circuit->omega;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      Tormag_instance& d = tormagInstance(instance);
      d.acCurrentsValid = 0;
      const Real80 M = instance->multiplier;
      Real80* const* e = d.elements;
      // Index 1 is the imaginary part. The branch row reads V(pos) - V(neg) - j*w*capW*core = 0,
      // so at w = 0 it holds both nodes at one voltage.
      e[tmBranchCore][1] -= M * w * d.capW;
      e[tmBranchNeg][0] -= M;
      e[tmBranchPos][0] += M;
      e[tmNegBranch][0] -= M;
      e[tmPosBranch][0] += M;
      e[tmCoreBranch][0] += M * d.gLi;
      e[tmCoreCore][0] += M * d.gLv;
    }
  return OK;
}

// Tests how far the last solve would move d.L: both updates are multiplied by their slopes and the
// sum is held against a tolerance.
int TormagConvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, Circuit*) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  // In incremental iterations rhs already holds the update; otherwise it holds the new solution,
  // and the old one must be subtracted.
  const bool incremental = *circuit->incrementalIteration != 0;
  const auto update = [&](int equation) {
    return static_cast<double>(incremental ? circuit->rhs[equation]
                                           : circuit->rhs[equation] - circuit->solution[equation]);
  };
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const Tormag_instance& d = tormagInstance(instance);
      if ((circuit->mode & initFix) && d.off)
        continue;
      const double change = update(d.branchNode) * d.gLi + update(d.coreNode) * d.gLv;
      const double size = std::max(std::fabs(d.L + change), std::fabs(d.L));
      const int slot = instance->firstState + kTormagStatePeak;
      const double previous = circuit->states[1][slot];
      // The peak is rebuilt from the previous point's state each time, so an overshoot in an
      // earlier iteration of this point does not stay in it.
      circuit->states[0][slot] = std::max(previous, size);
      // With size 2.5, previous 4, pointTol 0.5 and reltol 0.001 this gives 0.0045 plus abstol.
      const double tolerance = (size + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
      if (tracing && report->traceList) {
        const double entry[4] = {static_cast<double>(report->traceIndex), d.L, change, tolerance};
        devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, 0);
      }
      if (!(tolerance < std::fabs(change)))
        continue;
      circuit->nonConvergedCount += 1;
      // Without a report or trace, the first failure ends the scan of this model only; the next
      // model is still tested. The count is therefore not the number of failing instances.
      if (reportEvery)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
      else if (!tracing)
        break;
    }
  return OK;
}

int TormagInternalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  return fillQuantityNames(names, {devif_InternString(circuit, "BGAP")}) ? OK : E_NOMEM;
}

// Each index goes through the map once; a second call would take new numbers for old ones. Row
// indexes bound from the old numbers are not changed here.
int TormagRenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  Tormag_instance& d = tormagInstance(instance);
  for (std::int32_t* node : {&d.posNode, &d.negNode, &d.coreNode, &d.branchNode})
    *node = map[*node];
  return OK;
}

// Only the current into N can be probed.
int TormagProbeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  if (probe != kTormagCurrentN)
    return E_BADPARM;
  tormagInstance(instance).probeIndexN = outputIndex;
  return OK;
}

void TormagProbeWrite(Circuit* circuit, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const Tormag_instance& d = tormagInstance(instance);
      // Branch current flows from P through the winding to N, so the current into N has the
      // opposite sign: 0.5 with multiplier 3 is written as -1.5.
      if (d.probeIndexN > 0)
        output->writeValue(0.0, -static_cast<double>(circuit->rhs[d.branchNode]) * instance->multiplier,
                           d.probeIndexN);
    }
}
