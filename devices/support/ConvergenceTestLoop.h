// The convergence test of the devices that test each instance's current: an
// instance held off in the initial-fix pass is skipped; each failure counts
// as not converged; without a request to record every failure (and without
// tracing) the first failure of a model ends the test of its other instances.
#pragma once

#include <cstdint>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ConvFailRecord.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"

// A model's records mostly lie at one stride in the record pool, and the walk
// down its list waits for each record in turn: the record kAhead places on,
// as the stride from this record to the next predicts, is asked for early
// (its first `readBytes` bytes, at most 128, where the fields the tests read
// lie). A wrong guess costs a useless fetch, never a fault.
inline void prefetchRecordAhead(const DEVinstance* instance, std::uintptr_t readBytes) {
  constexpr std::uintptr_t kAhead = 6;
  const auto at = reinterpret_cast<std::uintptr_t>(instance);
  const std::uintptr_t ahead = at + kAhead * (reinterpret_cast<std::uintptr_t>(instance->next) - at);
  __builtin_prefetch(reinterpret_cast<const void*>(ahead));
  __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
  __builtin_prefetch(reinterpret_cast<const void*>(ahead + readBytes - 1));
}

// `heldOff(instance)`: the instance's "off" is set; `failed(instance)`: its
// test fails (it may record a trace entry); `readBytes`: how far into the
// record the fields the two read reach, at most 128.
template <class HeldOff, class Failed>
int testInstanceConvergence(DEVmodel* models, Circuit* circuit, ConvTestReport* report, HeldOff heldOff,
                            Failed failed, std::uintptr_t readBytes = 128) {
  const bool reportEvery = report && report->recordFailures;
  const bool tracing = report && report->traceEnabled;
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      prefetchRecordAhead(instance, readBytes);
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

// One instance's `count` checks on a reporting or tracing test:
// check(k, &current, &change, &tolerance) says whether check k fails. Each
// failure counts as not converged and the instance is reported once when every
// failure is recorded; a trace records every check, and without one the
// first failure ends the instance's checks. True when a check failed.
template <class Check>
bool reportInstanceChecks(Circuit* circuit, DEVinstance* instance, ConvTestReport* report, int count, Check check) {
  const bool trace = report && report->traceEnabled;
  const bool reportEvery = report && report->recordFailures;
  bool failedBefore = false;
  for (int k = 0; k < count; ++k) {
    double current = 0, change = 0, tolerance = 0;
    const bool failed = check(k, &current, &change, &tolerance);
    if (trace && report->traceList) {
      const double entry[4] = {static_cast<double>(report->traceIndex), current, change, tolerance};
      devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, k);
    }
    if (!failed)
      continue;
    circuit->nonConvergedCount += 1;
    if (!failedBefore && reportEvery)
      devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
    failedBefore = true;
    if (!trace)
      break;
  }
  return failedBefore;
}
