// What the transient asks of code models besides the load: breakpoints the
// models requested, acceptance and new-time-point notifications, the local
// truncation error of their integrated states, the convergence test of their
// checked states and their load weight.
#include <algorithm>
#include <cmath>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "devices/load/ConvFailRecording.h"
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/Truncation.h"

namespace {

// Gives null for an empty model list, so callers must test the result before using a hook or the
// weight. The first model's type stands for the whole list.
const CML_SPICEdev* deviceOf(Circuit* circuit, const DEVmodel* models) {
  return models ? codeModelOf(circuit->deviceDatabase->device(models->type)) : nullptr;
}

using TruncStatesFn = int (*)(Circuit*, DEVinstance*, TruncData*, const std::int32_t[], std::int32_t, const double[]);

// The integrated states are absolute indexes; the instance's first state is 0.
int truncate(DEVmodel* models, Circuit* circuit, TruncData* data, TruncStatesFn trunc) {
  for (DEVmodel* model = models; model; model = model->next)
    for (MIFinstance* i : mifModel(model)->analogInstances) {
      MIFinstance& instance = *i;
      if (instance.integratedOffsets.empty())
        continue;
      // The offsets count bytes and the truncation helpers take indexes of 8-byte states, so
      // offset 24 becomes index 3. truncIndexes must already be as long as integratedOffsets: it
      // is written in place, and its own size is what gets passed on.
      for (std::size_t k = 0; k < instance.integratedOffsets.size(); ++k)
        instance.truncIndexes[k] = static_cast<std::int32_t>(instance.integratedOffsets[k] / 8);
      trunc(circuit, &instance, data, instance.truncIndexes.data(),
            static_cast<std::int32_t>(instance.truncIndexes.size()), nullptr);
    }
  return OK;
}

} // namespace

// Sets the breakpoint at once only when asked to and the circuit time is not 0. Otherwise just the
// time is queued, without the caller's spec, until MIFaccept passes it on.
int MIFsetBreak(Circuit* circuit, MIFinstance* instance, bool now, double time, const BreakSpec* spec) {
  if (now && circuit->time != 0.0) {
    int id = 0;
    devif_SetBreak(circuit, time, &id, spec);
    return OK;
  }
#pragma omp critical(MIFsetBreak)
  {
    // Tested before the push below, so an instance without analog parts joins its model's list
    // once however many times it queues: two requests give one entry and two times. The critical
    // section guards that list, which instances of one model share.
    if (!instance->hasAnalog && instance->pendingBreaks.empty())
      mifModel(instance->model)->eventBreakRequests.push_back(instance);
    instance->pendingBreaks.push_back(time);
  }
  return OK;
}

namespace {

// Hands over the latest request first and leaves the queue as it is; emptying it is up to the
// caller.
void setPendingBreaks(Circuit* circuit, const MIFinstance& instance) {
  BreakSpec spec;
  spec.dropWhenClose = 1;
  spec.owner = instance.name;
  for (auto t = instance.pendingBreaks.rbegin(); t != instance.pendingBreaks.rend(); ++t) {
    int id = 0;
    devif_SetBreak(circuit, *t, &id, &spec);
  }
}

} // namespace

int MIFaccept(Circuit* circuit, DEVmodel* models, bool, DEVmodel**) {
  for (DEVmodel* model = models; model; model = model->next) {
    MIFmodel& m = *mifModel(model);
    for (MIFinstance* instance : m.analogInstances)
      setPendingBreaks(circuit, *instance);
    for (MIFinstance* instance : m.eventBreakRequests) {
      setPendingBreaks(circuit, *instance);
      // An empty queue is what lets the next MIFsetBreak list this instance again; if times stayed
      // here after the list is cleared, later requests would never be reached.
      instance->pendingBreaks.clear();
    }
    m.eventBreakRequests.clear();
  }
  const CML_SPICEdev* d = deviceOf(circuit, models);
  return d && d->cmAcceptHook ? d->cmAcceptHook(circuit, models) : OK;
}

int MIFnewTimePoint(Circuit* circuit, DEVmodel* models, double time, int) {
  const CML_SPICEdev* d = deviceOf(circuit, models);
  return d && d->cmTimePointHook ? d->cmTimePointHook(circuit, models, time) : OK;
}

// The three truncation entries share one walk and differ only in the helper that estimates the
// error.
int MIFtrunc(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncate(models, circuit, data, devif_TruncStates);
}
int MIFtruncExt(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncate(models, circuit, data, devif_TruncStatesExt);
}
int MIFtruncQuad(DEVmodel* models, Circuit* circuit, TruncData* data) {
  return truncate(models, circuit, data, devif_TruncStatesQuad);
}

int MIFconvTest(DEVmodel* models, Circuit* circuit, bool report, Circuit*) {
  bool failed = false;
  const double reltol = circuit->optionBlock->reltol, abstol = circuit->optionBlock->abstol;
  for (DEVmodel* model = models; model; model = model->next)
    for (MIFinstance* i : mifModel(model)->analogInstances) {
      MIFinstance& instance = *i;
      for (MIFconvCheck& check : instance.convChecks) {
        const double a = circuit->states[0][check.offset / 8];
        // The larger magnitude scales the tolerance, so the test is the same in both directions.
        // With reltol 1e-3 and a tiny abstol, 2.0 after 1.999 passes, as 0.001 is below 0.002.
        // When reporting, the first failure alone is counted; otherwise each one is.
        if (!failed && std::fabs(a - check.last) > std::max(std::fabs(a), std::fabs(check.last)) * reltol + abstol) {
          ++circuit->nonConvergedCount;
          if (report) {
            devif_ReportConvFail(circuit, instance.ext, nullptr, 0);
            failed = true;
          }
        }
        // Updated whether or not the check failed, since the next call compares against this
        // value.
        check.last = a;
      }
    }
  return OK;
}

// A weight of zero or less, or a missing descriptor, falls back to 0.2.
void MIFweight(Circuit* circuit, DEVinstance* instance, double* weight) {
  const CML_SPICEdev* d = deviceOf(circuit, instance->model);
  *weight = d && d->weight > 0.0 ? d->weight : 0.2;
}
