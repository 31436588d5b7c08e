// Loads that take a run of one device's load-table entries in one call, each
// registered against the instance load it stands for: the run does what that
// load would do for each entry in turn, and what it reads from the circuit
// once per run stays at hand across the instances.
#pragma once

#include "kernel/SimErrorCode.h"
#include "kernel/device/SPICEdev.h"
#include "devices/partition/MPSetupData.h"

// Loads, in order, the entries from `entries` on that share the first one's
// device, at most `count`. Before each load, `*at` is set to its entry's place
// from `entries`; it is left at the run's length once all are loaded. Returns
// the status of the first load that fails (and stops there), OK otherwise.
using RunLoadFn = int (*)(Circuit*, const InstanceInfo* entries, int count, int loadThread, int* at);

// Registers `run` for the instance load `load`; a later registration for the
// same load replaces it.
void registerRunLoad(DEVinstLoadFn load, RunLoadFn run);
// The run registered for `load`; null when there is none.
RunLoadFn runLoadFor(DEVinstLoadFn load);

struct NothingAhead {
  void operator()(const DEVinstance*) const {}
};

// A run load built on `load(instance)`, as RunLoadFn describes; `ahead` is
// told of the instance loaded next while one loads (to fetch its record).
template <class Load, class Ahead = NothingAhead>
int loadInstanceRun(const InstanceInfo* entries, int count, int* at, Load&& load, Ahead&& ahead = Ahead()) {
  const SPICEdev* device = entries[0].device;
  int k = 0;
  for (; k < count && entries[k].device == device; ++k) {
    *at = k;
    if (k + 1 < count && entries[k + 1].device == device)
      ahead(entries[k + 1].instance);
    if (const int status = load(entries[k].instance); status != OK)
      return status;
  }
  *at = k;
  return OK;
}
