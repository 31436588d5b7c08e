// The setup steps of the partitioned load: the load table and its partition
// assignment, state assignment per partition, the two binding passes, the
// shared-write tables with the padding rows, and the element reservation.
#include "devices/partition/PartitionBuild.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/partition/EquationRemap.h"
#include "platform/support/CacheLineSize.h"

namespace {

// Both callbacks are needed here, while CKTbindMatrix asks only for DEVbindMatrix and so may bind
// instances that the load table does not hold.
bool takesPartInLoad(const SPICEdev* device) { return device->DEVbindMatrix && device->DEVinstLoad; }

// Calls visit(instance, device) for every instance that the load table holds,
// in load order.
template <class Visit>
void forEachLoadInstance(Circuit* circuit, Visit&& visit) {
  // This order becomes the order of the instance table, and through it the order in which
  // CKTmpAssignStates hands out states.
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!takesPartInLoad(device))
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (!instance->excludedFromLoad)
          visit(instance, device);
  }
}

} // namespace

int CKTmpCollectInstances(Circuit* circuit) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  // One walk counts and a second fills, so both tables get their final size once. The walks must
  // see the same instances, which the assertion below checks.
  std::size_t n = 0;
  forEachLoadInstance(circuit, [&n](DEVinstance*, SPICEdev*) { ++n; });

  setup->instanceTable.resize(n);
  setup->partitionInstances.resize(n);
  std::size_t k = 0;
  forEachLoadInstance(circuit, [&](DEVinstance* instance, SPICEdev* device) {
    setup->partitionInstances[k] = MpPartitionInstance(instance);
    setup->instanceTable[k] = InstanceInfo{instance, device};
    // Every collected instance goes to partition 0, so the single work range set below spans the
    // whole table.
    instance->loadPartition = 0;
    ++k;
  });
  assert(k == n);

  if (setup->workDefs.empty())
    setup->workDefs.resize(1);
  setup->workDefs[0] = ThreadWorkDef{0, static_cast<std::int32_t>(n)};
  return 0;
}

int CKTmpAssignStates(Circuit* circuit, int* stateCount) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  // Without this return the first entry read below would not exist; the state count is left as it
  // was.
  if (setup->instanceTable.empty())
    return 0;
  const int statesPerLine = global_CacheLineSize / 8;
  assert(statesPerLine > 0);
  int partition = setup->instanceTable[0].instance->loadPartition;
  for (const InstanceInfo& entry : setup->instanceTable) {
    // When the partition changes, the count is rounded up to a full cache line so that the two
    // partitions' states do not share one. With 64-byte lines and 8 states per line, a count of 13
    // becomes (13 + 7) / 8 * 8 = 16, and 16 stays 16.
    if (entry.instance->loadPartition != partition) {
      *stateCount = (*stateCount + statesPerLine - 1) / statesPerLine * statesPerLine;
      partition = entry.instance->loadPartition;
    }
    if (entry.device->DEVassignStates)
      entry.device->DEVassignStates(circuit, entry.instance, stateCount);
  }
  return 0;
}

// Run with pass 1 before CKTmpBuildWriteTables, which counts the registered users, and with pass 2
// after it, when devices fetch the cells to write.
int CKTbindMatrix(Circuit* circuit, int pass) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    if (!device->DEVbindMatrix)
      continue;
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        if (!instance->excludedFromLoad)
          device->DEVbindMatrix(circuit, instance, pass);
  }
  return 0;
}

int CKTmpBuildWriteTables(Circuit* circuit) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  // Must come before the tables are counted and indexed, because remapping empties the usage table
  // and fills it again under new keys.
  if (circuit->optionBlock->mpRemapNodes)
    CKTmpRemapNodes(circuit);

  std::size_t rhsWriters = 0, elements = 0, privates = 0;
  setup->usageTable.forEach([&](const MPUsageKey&, const MPUsageEntry& entry) {
    // An entry with fewer than two users needs no private copy; its writer uses the plain cell or
    // row.
    if (entry.userCount < 2)
      return;
    if (entry.isRhs()) {
      // The lowest partition writes the shared row itself, so n users need n - 1 further slots.
      // The same holds for the private matrix cells below.
      rhsWriters += static_cast<std::size_t>(entry.userCount - 1);
    } else {
      ++elements;
      privates += static_cast<std::size_t>(entry.userCount - 1);
    }
  });
  // Pass 2 hands out pointers into this array, so it needs its final size before that pass; a
  // later resize could move the cells from under the devices.
  setup->privateCells.resize(privates);
  setup->writeElems.resize(elements);
  setup->writeRhs.resize(rhsWriters);
  // The binary128 cells belong to the matrix of an earlier setup; they are
  // fetched again from the new one on first request.
  setup->privateQuadCells.clear();

  const int perLine = global_CacheLineSize / 16;
  assert(perLine > 0);
  const int equations = circuit->nodeCount;
  // Pads the rows up to a whole cache line. With 4 entries per line, 10 equations get 2 extra
  // rows; 12 get none, thanks to the outer remainder.
  setup->extraRows = (perLine - equations % perLine) % perLine;

  std::int32_t k = 0, p = 0;
  setup->usageTable.forEach([&](const MPUsageKey&, MPUsageEntry& entry) {
    if (entry.userCount < 2)
      return;
    if (entry.isRhs()) {
      entry.writeIndex = 0;
      return;
    }
    // The element pointers stay null until pass 2 first asks for them. `p` is the running start of
    // each element's private cells: elements with 3 and 2 users get firstPrivate 0 and 2, using
    // cells 0 to 1 and cell 2.
    setup->writeElems[static_cast<std::size_t>(k)] = MPWriteElem{nullptr, nullptr, p, entry.userCount - 1};
    entry.writeIndex = k;
    ++k;
    p += entry.userCount - 1;
  });
  return 0;
}

int CKTmpReserveElements(Circuit* circuit) {
  SparseSolver* solver = circuit->solver;
  // Reserving is optional: without a solver, or with one that cannot reserve, setup goes on and 0
  // is returned as on success.
  if (!solver || !solver->canReserve(circuit->matrix))
    return 0;
  MPSetupData* setup = CKTmpSetupData(circuit);
  // The usage table's keys are distinct, and so are the batch's positions:
  // the distinct elements are the batch's own and the usage entries that the
  // batch does not hold.
  const CapacitorPositionSet& batched = CKTcapSetupData(circuit)->positions;
  std::size_t distinct = 0;
  for (const CapacitorMatPos& pos : batched)
    if (pos.row > 0 && pos.column > 0)
      ++distinct;
  setup->usageTable.forEach([&](const MPUsageKey&, const MPUsageEntry& entry) {
    // The test for a positive column also drops right-hand-side entries, whose column is -1. A
    // negative result from find means the batch does not hold the position.
    if (entry.row > 0 && entry.column > 0 && batched.find(entry.row, entry.column) < 0)
      ++distinct;
  });
  // nodeCount includes ground, which has no matrix row, hence the minus one. Elements announced
  // through devif_ReserveElements are added on top without a check for overlap.
  solver->setSizeAndReserve(circuit->matrix, circuit->nodeCount - 1,
                            static_cast<int>(distinct) + setup->reservedElements);
  return 0;
}

int CKTmpListPartitionInstances(Circuit* circuit, YVector<PartitionInstanceRecord>& out) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  constexpr int kPartitionCount = 1;
  // Records are appended in load-table order and `out` is not cleared, so a caller wanting only
  // this listing passes an empty vector.
  for (int partition = 0; partition < kPartitionCount; ++partition)
    for (const InstanceInfo& entry : setup->instanceTable)
      if (entry.instance->loadPartition == partition)
        out.push_back(PartitionInstanceRecord{YString(entry.instance->name), partition});
  return 0;
}
