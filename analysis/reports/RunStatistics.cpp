// The run statistics record and the load-accounting queries.
#include "analysis/reports/RunStatistics.h"

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {

// Copies counters, times and names kept on the circuit and its statistics record into containers
// that the caller supplies. Each query returns at once on a null circuit and leaves the output as
// it was. The per-device queries share one helper that walks a type's models and each model's
// instances. The list and vector queries add to what the container already holds, except the node
// names, which are placed by node number.
template <class Visit>
void forEachInstance(Circuit* circuit, int type, Visit&& visit) {
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      visit(instance);
}

// Gives an empty text in place of null when the type has no descriptor or the descriptor has no
// name, so callers can store the result unchecked.
const char* deviceName(Circuit* circuit, int type) {
  const SPICEdev* device = circuit->deviceDatabase->device(type);
  return device && device->name ? device->name : "";
}

} // namespace

void CKTgetRunStatistics(Circuit* circuit, RunStatistics& out) {
  if (!circuit)
    return;
  const CircuitStatistics& s = *circuit->statistics;
  // Slots are addressed by enumerator, so the order of these assignments is free; counts are
  // stored as doubles beside the times.
  double* v = out.values;
  v[StatEquations] = circuit->nodeCount;
  v[StatTotalIterations] = s.totalIterations;
  v[StatTransientIterations] = s.transientIterations;
  v[StatFirstAttemptIterations] = s.firstAttemptIterations;
  v[StatDiagGminIterations] = s.diagGminIterations;
  v[StatSourceSteppingIterations] = s.sourceSteppingIterations;
  v[StatPtaIterations] = s.ptaIterations;
  v[StatTransientPoints] = s.transientPoints;
  v[StatAcceptedPoints] = s.acceptedPoints;
  v[StatAnalysisTime] = s.analysisTime;
  v[StatTransientTime] = s.transientTime;
  v[StatLoadTime] = s.totalLoadTime;
  v[StatReorderTime] = s.reorderTime;
  v[StatFactorTime] = s.factorTime;
  v[StatSolveTime] = s.solveTime;
  v[StatStateVectorSize] = circuit->numStates;
  v[StatReserved] = s.unusedTime;
  v[StatTransientFactorTime] = s.transientFactorTime;
  v[StatTransientSolveTime] = s.transientSolveTime;
  // Copied as held, without the subtraction of 273.15 that the options box makes: 300.15 stays
  // 300.15.
  v[StatTemperature] = circuit->temperature;
  v[StatNominalTemperature] = circuit->optionBlock->nomTemp;
  v[StatFillIns] = s.fillIns;
  v[StatInitialiseTime] = s.initialiseTime;
  v[StatJuncGminIterations] = s.juncGminIterations;
  v[StatEventTime] = s.eventTime;
  v[StatDataWriteTime] = s.dataWriteTime;
  v[StatInitialElements] = s.initialElements;
  v[StatWriteBufferFaults] = s.writeBufferFaults;
  v[StatLteTime] = s.lteTime;
  v[StatConvTestTime] = s.convTestTime;
  v[StatLoadClearTime] = s.loadClearTime;
  v[StatOutputOpenTime] = s.outputOpenTime;
  v[StatFlopCount] = s.flopCount;
  v[StatQuadModeIterations] = s.quadModeIterations;
  v[StatQuadSolveIterations] = s.quadSolveIterations;
  // These four are asked by name and written through the slot's address; this function puts no
  // value of its own in them.
  CKTextSimGetStatistic(circuit, "numNodes", &v[StatEventNodes]);
  CKTextSimGetStatistic(circuit, "numInsts", &v[StatEventInstances]);
  CKTextSimGetStatistic(circuit, "numPorts", &v[StatEventPorts]);
  CKTextSimGetStatistic(circuit, "numOutputs", &v[StatEventOutputs]);
}

void CKTgetIterationsAndEquations(Circuit* circuit, int out[2]) {
  if (!circuit)
    return;
  // The caller's array needs room for two values: iterations first, then equations.
  out[0] = circuit->statistics->totalIterations;
  out[1] = circuit->nodeCount;
}

void CKTgetDeviceStats(Circuit* circuit, YList<DeviceLoadStat>& out) {
  if (!circuit)
    return;
  const CircuitStatistics& s = *circuit->statistics;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    int count = 0;
    forEachInstance(circuit, type, [&](DEVinstance*) { ++count; });
    // A type may have models but no instances; it is left out just like one without models.
    if (count == 0)
      continue;
    DeviceLoadStat stat;
    stat.deviceName = deviceName(circuit, type);
    // The accounting vectors may be shorter than the number of types. With three times stored,
    // type 3 reports 0.0 instead of reading past the end; the byte counts follow the same rule.
    stat.loadTime = static_cast<std::size_t>(type) < s.deviceLoadTimes.size() ? s.deviceLoadTimes[type] : 0.0;
    stat.byteCount = static_cast<std::size_t>(type) < s.deviceBytes.size() ? s.deviceBytes[type] : 0;
    stat.instanceCount = count;
    // Adding at the head reverses the order: types 0, 2 and 5 come out as 5, 2, 0.
    out.addHead(stat);
  }
}

void CKTgetInstanceLoadTimes(Circuit* circuit, YVector<InstanceLoadTime>& out) {
  if (!circuit)
    return;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    forEachInstance(circuit, type, [&](DEVinstance* instance) {
      // This return leaves the lambda only, so the walk goes on with the next instance.
      if (instance->excludedFromLoad)
        return;
      InstanceLoadTime entry;
      entry.loadTime = instance->instanceLoadTime;
      entry.instanceName = instance->name;
      entry.deviceName = deviceName(circuit, type);
      entry.thread = instance->loadPartition;
      // The weight hook is optional; without it the entry keeps the weight it was constructed
      // with.
      if (device && device->DEVweight)
        device->DEVweight(circuit, instance, &entry.weight);
      out.push_back(entry);
    });
  }
}

void CKTgetThreadTimes(Circuit* circuit, YVector<double>& out) {
  if (!circuit)
    return;
  // Times are appended in stored order, so positions match partition indices only if `out` was
  // empty before.
  for (double seconds : circuit->statistics->partitionLoadTimes)
    out.push_back(seconds);
}

void CKTgetNodeNames(Circuit* circuit, YVector<YString>& out) {
  if (!circuit)
    return;
  const auto count = static_cast<std::size_t>(circuit->nodeCount);
  // Sized up front because names are stored by node number, whatever the order of the node list.
  out.resize(count);
  for (CKTnode* node = circuit->nodeList; node; node = node->next) {
    const auto k = static_cast<std::size_t>(node->number);
    // Numbers from 0 up to and including the node count pass. With a count of 5, node 5 is kept
    // and node 6 is skipped.
    if (node->number < 0 || k > count)
      continue;
    // Only a node numbered exactly at the count gets here with no slot; the vector grows by one
    // for it, from 5 to 6 in that example.
    if (k == out.size())
      out.resize(k + 1);
    out[k] = node->name;
  }
}
