// The partition tables' records: usage flags per partition, the instance
// entries' weight and node collection, and the per-circuit object itself.
#include "devices/partition/MPSetupData.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "devices/partition/LoadThreadCount.h"

bool MPUsageEntry::markUsedBy(int partition) {
  assert(partition >= 0);
  const auto p = static_cast<std::size_t>(partition);
  if (usedBy.size() <= p)
    usedBy.resize(p + 1);
  // A repeated registration is not counted again, which keeps userCount equal to the number of set
  // flags.
  if (usedBy[p])
    return false;
  usedBy[p] = true;
  ++userCount;
  return true;
}

bool MPUsageEntry::isUsedBy(int partition) const {
  return partition >= 0 && static_cast<std::size_t>(partition) < usedBy.size() && usedBy[partition];
}

// Binding pass 2 uses the rank to pick a cell: rank 0 writes the shared one, rank r the private
// one at firstPrivate + r - 1. With partitions 0, 2 and 3 as users, partition 3 has rank 2. The
// loop also stops at the end of the flags, which may be shorter than `partition`.
int MPUsageEntry::rankOf(int partition) const {
  int rank = 0;
  for (std::size_t p = 0; p < usedBy.size() && static_cast<int>(p) < partition; ++p)
    rank += usedBy[p] ? 1 : 0;
  return rank;
}

int MPUsageEntry::firstUser() const {
  for (std::size_t p = 0; p < usedBy.size(); ++p)
    if (usedBy[p])
      return static_cast<int>(p);
  return -1;
}

double MpPartitionInstance::weight(Circuit* circuit) {
  const SPICEdev* device = circuit->deviceDatabase->device(instance->model->type);
  if (!device->DEVweight)
    return 0.1;
  double w = 0.0;
  device->DEVweight(circuit, instance, &w);
  return w;
}

int MpPartitionInstance::collectNodes(Circuit* circuit, int type, YVector<int>& nodes) {
  const SPICEdev* device = circuit->deviceDatabase->device(instance->model->type);
  const int count = CKTinstanceTerminalCount(circuit, circuit->deviceDatabase, instance, type);
  const std::int32_t* headerNodes = CKTinstanceNodeNumbers(instance);
  for (int t = 0; t < count; ++t) {
    // Starts as ground, so a terminal for which the callback stores nothing is skipped below.
    int node = 0;
    if (device->DEVgetTerminalNode)
      device->DEVgetTerminalNode(circuit, instance, t, &node);
    else
      node = headerNodes[t];
    if (node <= 0)
      continue;
    // The search covers the whole list, including nodes that earlier calls for other instances
    // appended, so one list can gather several instances without duplicates.
    bool seen = false;
    for (int n : nodes)
      seen = seen || n == node;
    if (!seen)
      nodes.push_back(node);
  }
  return 1;
}

void MPSetupData::prepareThreads(Circuit* circuit) { chooseThreadCount(this, circuit); }

MPUsageEntry& MPSetupData::findOrAddUsage(int row, int column) {
  // Looking first keeps the flags and user count of a pair that several devices register.
  if (MPUsageEntry* entry = findUsage(row, column))
    return *entry;
  MPUsageEntry entry;
  entry.row = row;
  entry.column = column;
  return usageTable.add(MPUsageKey{row, column}, std::move(entry));
}

MPSetupData* CKTmpSetupData(Circuit* circuit) { return CKTlocalData<MPSetupData>(circuit); }

// Looks only for existing data: going through CKTmpSetupData would create the tables and choose a
// thread count just to answer a query.
int CKTpartitionPaddingRows(Circuit* circuit) {
  const MPSetupData* partition = CKTexistingLocalData<MPSetupData>(circuit);
  return partition ? partition->extraRows : 0;
}
