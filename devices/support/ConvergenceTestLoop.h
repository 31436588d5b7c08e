// The convergence test of the devices that test each instance's current: an
// instance held off in the initial-fix pass is skipped; each failure counts
// as not converged; without a request to record every failure (and without
// tracing) the first failure of a model ends the test of its other instances.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"

// `heldOff(instance)`: the instance's "off" is set; `failed(instance)`: its
// test fails (it may record a trace entry).
template <class HeldOff, class Failed>
int testInstanceConvergence(DEVmodel* models, Circuit* circuit, ConvTestReport* report, HeldOff heldOff,
                            Failed failed) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      if ((circuit->mode & initFix) && heldOff(instance))
        continue;
      if (!failed(instance))
        continue;
      circuit->nonConvergedCount += 1;
      if (reportEvery)
        devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
      else if (!tracing)
        break;
    }
  return OK;
}
