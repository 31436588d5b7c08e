// Chooses how many load threads a circuit's device load is organised for, from
// option "mpNumThreads" or from a greedy estimate of the instance load.
#include "devices/partition/LoadThreadCount.h"

#include <omp.h>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "devices/partition/MPSetupData.h"
#include "platform/support/ProcessorCount.h"

namespace {

// Minimum estimated saving, in weight units, for which the load is split.
constexpr double kMinimumSaving = 2.0;

// Calls visit(weight) for every instance of every device type that reports a
// weight, in type-index, model-list and instance-list order; excluded
// instances count too.
template <class Visit>
void forEachWeight(Circuit* circuit, Visit&& visit) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device->DEVweight)
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        double w = 0.0;
        device->DEVweight(circuit, instance, &w);
        visit(w);
      }
  }
}

} // namespace

LoadProcessorCounts loadProcessorCounts() {
  return LoadProcessorCounts{sp_GetNumCores() / sp_GetNumPhysicalProcessors(), omp_get_num_procs()};
}

double estimateLoadCost(Circuit* circuit, int bins) {
  YVector<double> totals(static_cast<std::size_t>(bins > 0 ? bins : 1));
  forEachWeight(circuit, [&totals](double w) {
    std::size_t chosen = 0;
    for (std::size_t j = 1; j < totals.size(); ++j)
      if (totals[j] < totals[chosen])
        chosen = j;
    totals[chosen] += w;
  });
  double largest = totals[0];
  for (double total : totals)
    largest = total > largest ? total : largest;
  return largest;
}

double CKTmpEstimateLoadCost(Circuit* circuit) {
  return estimateLoadCost(circuit, loadProcessorCounts().coresPerProcessor);
}

int loadThreadCountFor(Circuit* circuit, const LoadProcessorCounts& counts) {
  int n = circuit->optionBlock->mpNumThreads;
  if (n < 1) {
    const double estimate = estimateLoadCost(circuit, counts.coresPerProcessor);
    double total = 0.0;
    forEachWeight(circuit, [&total](double w) { total += w; });
    n = total - estimate > kMinimumSaving ? counts.coresPerProcessor : 1;
  }
  if (n > counts.processors)
    return counts.processors;
  return n > 1 ? n : 1;
}

bool runsOnOneThreadOnAnyMachine(Circuit* circuit) {
  const int n = circuit->optionBlock->mpNumThreads;
  if (n == 1)
    return true;
  if (n > 1)
    return false;
  // No bin of a greedy spread of weights that are never negative weighs less
  // than nothing, so the saving is at most the total.
  double total = 0.0;
  bool negative = false;
  forEachWeight(circuit, [&](double w) {
    total += w;
    negative = negative || w < 0.0;
  });
  return !negative && total <= kMinimumSaving;
}

void chooseThreadCount(MPSetupData* setup, Circuit* circuit) {
  // The processor counts take a read of /proc/cpuinfo, which a small
  // circuit's run does without.
  const int count = runsOnOneThreadOnAnyMachine(circuit) ? 1 : loadThreadCountFor(circuit, loadProcessorCounts());
  setup->threadCount = count;
  omp_set_num_threads(count);
  setup->workDefs.resize(static_cast<std::size_t>(count));
  setup->rhsBoundaries.resize(static_cast<std::size_t>(count));
}
