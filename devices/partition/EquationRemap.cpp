// Renumbers the circuit's equations for the load partition: ground stays 0, the
// partition's rows follow in one range (right-hand-side rows first when that
// fills the partition's last cache line better), unwritten rows come last.
#include "devices/partition/EquationRemap.h"

#include <cassert>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/partition/MPSetupData.h"
#include "platform/support/CacheLineSize.h"

namespace {

// The one partition the collection step produces.
constexpr int kRemappedPartition = 0;

bool inRange(int row, const YVector<NodeUsage>& usage) {
  return row >= 0 && static_cast<std::size_t>(row) < usage.size();
}

// The lowest partition wins whatever the order of the calls: claims by 2, 1 and 3 leave the row
// with 1. The -1 test comes first because -1 would otherwise count as the lowest.
void claimRow(NodeUsage& node, int partition) {
  if (node.partition == -1 || partition < node.partition)
    node.partition = partition;
}

// Asked before anything is changed: one type without the callback would keep its old row numbers
// while the rest of the circuit moved.
bool everyActiveTypeRenumbers(Circuit* circuit) {
  for (int type : circuit->activeDeviceTypes->typeIndices)
    if (!circuit->deviceDatabase->device(type)->DEVrenumberNodes)
      return false;
  return true;
}

// Gives rows 1 .. N-1 with pick(row) true the next new numbers, by old number.
template <class Pick>
void numberRows(const YVector<NodeUsage>& usage, YVector<int>& newNumber, int& next, Pick&& pick) {
  // Row 0 is skipped, so ground takes no new number. As `next` carries on from call to call,
  // successive picks give adjoining ranges, and rows within one pick keep their old relative
  // order.
  for (std::size_t row = 1; row < usage.size(); ++row)
    if (pick(usage[row]))
      newNumber[row] = next++;
}

void renumberInstances(Circuit* circuit, const int* newNumber) {
  for (int type : circuit->activeDeviceTypes->typeIndices) {
    const SPICEdev* device = circuit->deviceDatabase->device(type);
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        device->DEVrenumberNodes(circuit, instance, newNumber);
  }
}

// Re-keys every usage entry to its new row and column numbers.
void rekeyUsageTable(MPSetupData* setup, const YVector<int>& newNumber) {
  // The entries are copied out and the table emptied before any is added again, because the key is
  // made of the numbers that change. Re-keying in place while rows 1 and 2 swap would make a moved
  // entry meet one that has not moved yet.
  YVector<MPUsageEntry> entries;
  entries.reserve(setup->usageTable.size());
  setup->usageTable.forEach([&entries](const MPUsageKey&, const MPUsageEntry& entry) { entries.push_back(entry); });
  setup->usageTable.clear();
  auto renumbered = [&newNumber](int row) {
    return row >= 0 && static_cast<std::size_t>(row) < newNumber.size() ? newNumber[row] : row;
  };
  for (MPUsageEntry& entry : entries) {
    entry.row = renumbered(entry.row);
    // The column of a right-hand-side entry is the marker -1, not a row number, so it stays.
    if (!entry.isRhs())
      entry.column = renumbered(entry.column);
    setup->usageTable.add(MPUsageKey{entry.row, entry.column}, entry);
  }
}

} // namespace

void CKTmpClassifyUsage(const MPUsageEntry& entry, YVector<NodeUsage>& usage) {
  // A right-hand-side entry only sets the flag; a row's partition comes from its matrix entries
  // alone.
  if (entry.isRhs()) {
    if (inRange(entry.row, usage))
      usage[entry.row].hasRhsEntry = true;
    return;
  }
  // An entry registered without a partition has no users, and firstUser() would give -1 for it.
  if (entry.userCount == 0 || !inRange(entry.row, usage) || !inRange(entry.column, usage))
    return;
  const int partition = entry.firstUser();
  if (entry.userCount == 1) {
    claimRow(usage[entry.column], partition);
    claimRow(usage[entry.row], partition);
  } else {
    usage[entry.column].partition = partition;
    usage[entry.row].partition = partition;
  }
}

void CKTmpRemapNodes(Circuit* circuit) {
  // The type list is refreshed first, since both the check below and renumberInstances walk it.
  circuit->activeDeviceTypes->update(circuit);
  if (!everyActiveTypeRenumbers(circuit))
    return;
  MPSetupData* setup = CKTmpSetupData(circuit);
  const int equations = circuit->nodeCount;
  YVector<NodeUsage> usage(static_cast<std::size_t>(equations));
  setup->usageTable.forEach(
      [&usage](const MPUsageKey&, const MPUsageEntry& entry) { CKTmpClassifyUsage(entry, usage); });

  int withRhs = 0, others = 0;
  for (std::size_t row = 1; row < usage.size(); ++row)
    if (usage[row].partition == kRemappedPartition)
      ++(usage[row].hasRhsEntry ? withRhs : others);

  const int perLine = global_CacheLineSize / 16;
  assert(perLine > 0);
  const int pad = perLine - 1; // entries left in the first cache line after ground
  const int total = withRhs + others;
  // With 64-byte lines perLine is 4 and pad is 3. A total of 7 fills its lines exactly and keeps
  // the old order. A total of 5 leaves (5 - 3) % 4 = 2 rows on the last line; with 3 rows in
  // `others`, 2 < 3, so right-hand-side rows go first and the last line holds only rows without
  // one. A total below pad gives a negative remainder, which also selects rhsFirst.
  bool rhsFirst = false;
  if (total % perLine != pad)
    rhsFirst = (total - pad) % perLine < others;

  YVector<int> newNumber(static_cast<std::size_t>(equations));
  int next = 1;
  if (setup->rhsBoundaries.empty())
    setup->rhsBoundaries.resize(1);
  setup->rhsBoundaries[0].firstRow = 0;
  auto inPartition = [](const NodeUsage& u) { return u.partition == kRemappedPartition; };
  if (rhsFirst) {
    numberRows(usage, newNumber, next, [&](const NodeUsage& u) { return inPartition(u) && u.hasRhsEntry; });
    numberRows(usage, newNumber, next, [&](const NodeUsage& u) { return inPartition(u) && !u.hasRhsEntry; });
  } else {
    numberRows(usage, newNumber, next, inPartition);
  }
  // endRow is exclusive and must be read here, before the rows outside the partition take their
  // numbers.
  setup->rhsBoundaries[0].endRow = next;
  numberRows(usage, newNumber, next, [&](const NodeUsage& u) { return !inPartition(u); });
  // The picks are complementary, so each row after ground is numbered once and `next`, which
  // starts at 1, ends at the equation count.
  assert(equations == 0 || next == equations);

  // Nodes, instances, batched capacitors and usage entries all hold row numbers and must go
  // through the same map; a holder left out would keep addressing old rows.
  CKTrenumberNodes(circuit, newNumber.data());
  renumberInstances(circuit, newNumber.data());
  CKTcapRenumberNodes(circuit, newNumber.data());
  rekeyUsageTable(setup, newNumber);
}
