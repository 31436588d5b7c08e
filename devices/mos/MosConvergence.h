// The convergence test every MOSFET level shares: each instance's channel,
// bulk-source and bulk-drain currents against their changes predicted from
// the solve (the solve's result itself under incremental iteration), with
// the running peak of each current kept in the state vector.
#pragma once

#include <algorithm>
#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/support/ConvergenceTestLoop.h"
#include "platform/support/YVector.h"

// One tested current: its value at the last load, its predicted change and
// the state slot of its running peak.
struct MosConvCheck {
  double current;
  double change;
  int slot;
};

// `checksOf(instance, change, checks)` fills the three checks of an
// instance, where change(node) is the solve's change of a node voltage.
template <class InstanceOf, class ChecksOf>
int mosTestConvergence(DEVmodel* models, Circuit* circuit, ConvTestReport* report, InstanceOf instanceOf,
                       ChecksOf checksOf) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const bool trace = report && report->traceEnabled;
  const bool reportEvery = report && report->recordFailures;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  const auto change = [&](int node) -> Real80 { return incremental ? rhs[node] : rhs[node] - x[node]; };
  // Read once: the peak stores are doubles, after each of which the
  // tolerances behind their pointers would otherwise be read again.
  const double pointTol = *circuit->pointTol, reltol = *circuit->reltol, abstol = *circuit->abstol;
  double* const state0 = circuit->states[0];
  const double* const state1 = circuit->states[1];
  const bool fixing = (circuit->mode & initFix) != 0;
  // One check: its running peak raised in states[0]; true when its change is
  // beyond tolerance.
  const auto beyond = [&](const DEVinstance* instance, const MosConvCheck& c, double* tolerance)
                          __attribute__((always_inline)) {
    const double peak = std::max(std::fabs(c.current + c.change), std::fabs(c.current));
    const int at = instance->firstState + c.slot;
    const double previous = state1[at];
    state0[at] = std::max(previous, peak);
    *tolerance = (peak + previous * pointTol) * reltol + abstol;
    return *tolerance < std::fabs(c.change);
  };
  // Calls test(instance, checks) for each instance tested, model by model;
  // a true answer ends its model's walk.
  const auto eachTested = [&](auto test) __attribute__((always_inline)) {
    for (DEVmodel* m = models; m; m = m->next)
      for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
        const auto& d = instanceOf(instance);
        if (fixing && d.off)
          continue;
        MosConvCheck checks[3];
        checksOf(d, change, checks);
        if (test(instance, checks))
          break;
      }
  };
  if (!trace && !reportEvery) {
    // The usual test, written out: the first failed check ends the
    // instance's checks and its model's test.
    eachTested([&](DEVinstance* instance, const MosConvCheck(&checks)[3]) __attribute__((always_inline)) {
      double tolerance;
      if (beyond(instance, checks[0], &tolerance) || beyond(instance, checks[1], &tolerance) ||
          beyond(instance, checks[2], &tolerance)) {
        circuit->nonConvergedCount += 1;
        return true;
      }
      return false;
    });
    return OK;
  }
  eachTested([&](DEVinstance* instance, const MosConvCheck(&checks)[3]) {
    reportInstanceChecks(circuit, instance, report, 3, [&](int k, double* current, double* change, double* tolerance) {
      *current = checks[k].current;
      *change = checks[k].change;
      return beyond(instance, checks[k], tolerance);
    });
    return false;
  });
  return OK;
}

// The names of the three tested currents.
inline int mosConvNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  names->clear();
  for (const char* name : {"BVDS", "BVBS", "BVBD"})
    names->push_back(devif_InternString(circuit, name));
  return OK;
}
