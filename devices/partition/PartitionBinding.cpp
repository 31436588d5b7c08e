// The binding services of the partitioned load: registration of the cells and
// rows each partition writes (pass 1) and the hand-out of the cell or row to
// write (pass 2). Requests the tables cannot answer fall back to the plain
// cell or row, so a device never writes through a missing entry.
#include "devices/partition/PartitionBinding.h"

#include "kernel/Circuit.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "kernel/solver/ElementOwnerRecord.h"
#include "devices/partition/MPSetupData.h"

namespace {

// The shared-write entry of a pair that more than one partition registered,
// when the partition is one of them and the tables have been built; else null.
MPWriteElem* sharedWriteElem(MPSetupData* setup, const MPUsageEntry* entry, int partition) {
  if (!entry || entry->userCount < 2 || !entry->isUsedBy(partition) || entry->writeIndex < 0 ||
      static_cast<std::size_t>(entry->writeIndex) >= setup->writeElems.size())
    return nullptr;
  return &setup->writeElems[entry->writeIndex];
}

} // namespace

int devif_PrepareMP(Circuit* circuit) {
  CKTmpSetupData(circuit);
  return 1;
}

Real80* devif_MakeElementMP(Circuit* circuit, int row, int column, int partition, int phase, const char* deviceName,
                            int flag) {
  if (row == 0 || column == 0)
    return devif_MakeElement(circuit, row, column, 0, deviceName);
  MPSetupData* setup = CKTmpSetupData(circuit);
  if (phase == 1) {
    MPUsageEntry& entry = setup->findOrAddUsage(row, column);
    if (partition >= 0)
      entry.markUsedBy(partition);
    return nullptr;
  }
  if (partition < 0)
    return devif_MakeElement(circuit, row, column, flag, deviceName);
  const MPUsageEntry* entry = setup->findUsage(row, column);
  MPWriteElem* shared = sharedWriteElem(setup, entry, partition);
  if (!shared)
    return devif_MakeElement(circuit, row, column, flag, deviceName);
  if (shared->element)
    CKTrecordElementOwner(circuit, row, column, deviceName);
  else
    shared->element = devif_MakeElement(circuit, row, column, flag, deviceName);
  const int rank = entry->rankOf(partition);
  if (rank == 0)
    return shared->element;
  return &setup->privateCells[static_cast<std::size_t>(shared->firstPrivate + rank - 1)].real;
}

int devif_GetRhsIndexMP(Circuit* circuit, int partition, int row, int phase) {
  MPSetupData* setup = CKTmpSetupData(circuit);
  if (phase == 1) {
    MPUsageEntry& entry = setup->findOrAddUsage(row, -1);
    if (partition >= 0)
      entry.markUsedBy(partition);
    return row;
  }
  const MPUsageEntry* entry = setup->findUsage(row, -1);
  if (!entry || entry->userCount < 2 || !entry->isUsedBy(partition))
    return row;
  const int rank = entry->rankOf(partition);
  const std::size_t slot = static_cast<std::size_t>(entry->writeIndex + rank - 1);
  // No private row is ever assigned while every instance is in one partition;
  // a writer without one adds into the shared row rather than into ground.
  if (rank == 0 || entry->writeIndex < 0 || slot >= setup->writeRhs.size() || setup->writeRhs[slot].privateRow <= 0)
    return row;
  return setup->writeRhs[slot].privateRow;
}

Quad* devif_FindElementMP(Circuit* circuit, int row, int column, int partition) {
  if (row == 0 || column == 0 || partition < 0)
    return CKTgetQuadElement(circuit, row, column);
  MPSetupData* setup = CKTmpSetupData(circuit);
  const MPUsageEntry* entry = setup->findUsage(row, column);
  MPWriteElem* shared = sharedWriteElem(setup, entry, partition);
  if (!shared)
    return CKTgetQuadElement(circuit, row, column);
  if (!shared->quadElement)
    shared->quadElement = CKTgetQuadElement(circuit, row, column);
  const int rank = entry->rankOf(partition);
  if (rank == 0)
    return shared->quadElement;
  if (setup->privateQuadCells.empty())
    setup->privateQuadCells.resize(setup->privateCells.size());
  return &setup->privateQuadCells[static_cast<std::size_t>(shared->firstPrivate + rank - 1)];
}

int devif_ReserveElements(Circuit* circuit, int count) {
  CKTmpSetupData(circuit)->reservedElements += count;
  return 0;
}
