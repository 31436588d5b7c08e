// The instance-by-instance device load over the load table: each instance
// through the load entry of the circuit's precision (a run of one device's
// instances through that entry's run load), then the batched linear
// capacitors; a device's QuorvaneException is carried past the capacitors.
#include "devices/partition/PartitionLoad.h"

#include <cassert>

#include <omp.h>

#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/OsException.h"
#include "kernel/device/SPICEdev.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/partition/MPSetupData.h"
#include "devices/partition/RunLoads.h"
#include "platform/support/Seconds.h"

namespace {

// A device without the entry of the circuit's precision is loaded by its
// double-precision entry.
DEVinstLoadFn loadEntryFor(const SPICEdev* device, int precisionMode) {
  if (precisionMode == PrecisionQuad && device->DEVinstLoadQuad)
    return device->DEVinstLoadQuad;
  if (precisionMode == PrecisionExtended && device->DEVinstLoadExt)
    return device->DEVinstLoadExt;
  return device->DEVinstLoad;
}

void addTime(YVector<double>& times, std::size_t index, double seconds) {
  if (times.size() <= index)
    times.resize(index + 1);
  times[index] += seconds;
}

void clearPrivateCells(MPSetupData* setup) {
  for (SpElement& cell : setup->privateCells) {
    cell.real = 0;
    cell.imag = 0;
  }
}

// Adds the real parts of every element's private cells into its shared cell
// (and, in precision mode 2, the binary128 private cells into the shared
// binary128 cell), so that no partition's contribution is lost.
void sumRealPrivate(Circuit* circuit, MPSetupData* setup) {
  const bool quad = circuit->precisionMode == PrecisionQuad && !setup->privateQuadCells.empty();
  for (const MPWriteElem& w : setup->writeElems) {
    for (std::int32_t j = w.firstPrivate; j < w.firstPrivate + w.privateCount; ++j) {
      if (w.element)
        *w.element += setup->privateCells[static_cast<std::size_t>(j)].real;
      if (quad && w.quadElement)
        *w.quadElement += setup->privateQuadCells[static_cast<std::size_t>(j)];
    }
  }
}

} // namespace

void CKTmpPrepareLoad(Circuit* circuit) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  clearPrivateCells(setup);
  const bool quad = circuit->precisionMode == PrecisionQuad;
  if (quad)
    for (Quad& cell : setup->privateQuadCells)
      cell = 0;
  const int first = circuit->nodeCount;
  for (int row = first; row < first + setup->extraRows; ++row) {
    if (circuit->rhs)
      circuit->rhs[row] = 0;
    if (circuit->solution)
      circuit->solution[row] = 0;
    if (quad && circuit->rhsQuad)
      circuit->rhsQuad[row] = 0;
    if (quad && circuit->solutionQuad)
      circuit->solutionQuad[row] = 0;
  }
}

int loadinsts(Circuit* circuit, int first, int count, int partition) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  OsExceptionTranslatorScope translator;
  const bool timing = circuit->optionBlock->devacct != 0;
  double t0 = 0.0, t = 0.0;
  if (timing)
    t0 = t = seconds();

  assert(first >= 0 && static_cast<std::size_t>(first) + static_cast<std::size_t>(count) <=
                           setup->instanceTable.size());
  const InstanceInfo* table = setup->instanceTable.data();
  const int precisionMode = circuit->precisionMode;
  // Consecutive instances of one device share the entries looked up for the
  // first. When its load entry has a run load (RunLoads.h), they go to that in
  // one call, unless each instance's load is timed.
  const SPICEdev* device = nullptr;
  DEVinstLoadFn load = nullptr;
  RunLoadFn runLoad = nullptr;
  int status = 0;
  const int end = first + count;
  int i = first;
  int at = 0; // the entry a run is loading, counted from i
  try {
    while (i < end) {
      const InstanceInfo& entry = table[i];
      if (entry.device != device) {
        device = entry.device;
        load = loadEntryFor(device, precisionMode);
        runLoad = timing ? nullptr : runLoadFor(load);
      }
      if (runLoad) {
        status = runLoad(circuit, &entry, end - i, partition, &at);
        i += at;
        at = 0;
        if (status != 0) {
          circuit->currentInstanceName = table[i].instance->name;
          break;
        }
        continue;
      }
      status = load(circuit, entry.instance, partition, device);
      if (timing) {
        const double now = seconds();
        addTime(circuit->statistics->deviceLoadTimes, static_cast<std::size_t>(entry.instance->model->type), now - t);
        entry.instance->instanceLoadTime += now - t;
        t = now;
      }
      if (status != 0) {
        circuit->currentInstanceName = entry.instance->name;
        break;
      }
      ++i;
    }
  } catch (const QuorvaneException& e) {
#pragma omp critical
    {
      setup->failedPartition = partition;
      setup->storedException = e;
      const std::size_t failed = static_cast<std::size_t>(i + at);
      if (i + at >= 0 && failed < setup->instanceTable.size())
        circuit->currentInstanceName = setup->instanceTable[failed].instance->name;
    }
  }

  if (timing) {
    YVector<double>& partitionTimes = circuit->statistics->partitionLoadTimes;
#pragma omp critical
    {
      const int team = omp_get_num_threads();
      partitionTimes.resize(static_cast<std::size_t>(team > partition ? team : partition + 1));
    }
    partitionTimes[static_cast<std::size_t>(partition)] += seconds() - t0;
  }
  return status;
}

int CKTmploadInstances(Circuit* circuit) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  if (circuit->optionBlock->enableIncrementalIteration)
    CKTbatchedConductancePreload(circuit);
  const int status = loadinsts(circuit, 0, static_cast<int>(setup->instanceTable.size()), 0);
  sumRealPrivate(circuit, setup);
  const int capStatus = CKTcapLoad(circuit);
  if (setup->failedPartition >= 0) {
    setup->failedPartition = -1;
    throw QuorvaneException(setup->storedException);
  }
  return status != 0 ? status : capStatus;
}

void CKTmpClearComplexPrivate(Circuit* circuit) { clearPrivateCells(CKTmpSetupData(circuit)); }

void CKTmpSumComplexPrivate(Circuit* circuit) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  for (const MPWriteElem& w : setup->writeElems) {
    if (!w.element)
      continue;
    for (std::int32_t j = w.firstPrivate; j < w.firstPrivate + w.privateCount; ++j) {
      const SpElement& cell = setup->privateCells[static_cast<std::size_t>(j)];
      w.element[0] += cell.real;
      w.element[1] += cell.imag;
    }
  }
}
