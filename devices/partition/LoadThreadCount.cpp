// Chooses how many load threads a circuit's device load is organised for, from
// option "mpNumThreads" or from a greedy estimate of the instance load.
#include "devices/partition/LoadThreadCount.h"

#include <omp.h>

#include "Ckt/Circuit.h"
#include "Ckt/OptionBlock.h"
#include "devices/DeviceDatabase.h"
#include "devices/SPICEdev.h"
#include "devices/partition/MPSetupData.h"
#include "platform/kelvar/ProcessorCount.h"

namespace {

// Minimum estimated saving, in weight units, for which the load is split.
constexpr double kMinimumSaving = 2.0;

int coresPerProcessor() { return sp_GetNumCores() / sp_GetNumPhysicalProcessors(); }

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

double CKTmpEstimateLoadCost(Circuit* circuit) {
  const int k = coresPerProcessor();
  YVector<double> bins(static_cast<std::size_t>(k > 0 ? k : 1));
  forEachWeight(circuit, [&bins](double w) {
    std::size_t chosen = 0;
    for (std::size_t j = 1; j < bins.size(); ++j)
      if (bins[j] < bins[chosen])
        chosen = j;
    bins[chosen] += w;
  });
  double largest = bins[0];
  for (double total : bins)
    largest = total > largest ? total : largest;
  return largest;
}

void chooseThreadCount(MPSetupData* setup, Circuit* circuit) {
  int n = circuit->optionBlock->mpNumThreads;
  if (n < 1) {
    const int k = coresPerProcessor();
    const double estimate = CKTmpEstimateLoadCost(circuit);
    double total = 0.0;
    forEachWeight(circuit, [&total](double w) { total += w; });
    n = total - estimate > kMinimumSaving ? k : 1;
  }
  const int processors = omp_get_num_procs();
  const int count = n <= processors ? (n > 1 ? n : 1) : processors;
  setup->threadCount = count;
  omp_set_num_threads(count);
  setup->workDefs.resize(static_cast<std::size_t>(count));
  setup->rhsBoundaries.resize(static_cast<std::size_t>(count));
}
