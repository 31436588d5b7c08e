// The record of which instance created which matrix element.
#include "kernel/solver/ElementOwnerRecord.h"

#include <algorithm>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "platform/support/YString.h"

namespace {

bool sameElement(const ElementOwner& a, const ElementOwner& b) { return a.row == b.row && a.column == b.column; }

int compareOwners(const ElementOwner& a, const ElementOwner& b) {
  if (!sameElement(a, b))
    return (a.row != b.row ? a.row < b.row : a.column < b.column) ? -1 : 1;
  return a.instanceName == b.instanceName ? 0 : sp_CompareNoCase(a.instanceName, b.instanceName);
}

bool ownerBefore(const ElementOwner& a, const ElementOwner& b) { return compareOwners(a, b) < 0; }

// Nodes created with flags word 1 (hidden) take no part in the topology.
// The table is the circuit's, fetched once for the row and the column.
bool recordable(const Circuit* circuit, const NodeTable& table, int number) {
  if (number < 0 || number > circuit->nodeCount)
    return false;
  const CKTnode* node = table.findByNumber(number);
  return node && node->visibility != NodeHidden;
}

// Room for the records of a circuit of `hint` device lines: the four
// elements of a two-terminal device each; bounded, since the hint counts
// lines before any is refused.
std::size_t expectedOwners(const Circuit* circuit) {
  constexpr std::size_t kMost = std::size_t{1} << 24;
  const std::size_t hint = circuit && circuit->nodeCountHint > 0 ? static_cast<std::size_t>(circuit->nodeCountHint) : 0;
  return std::min(4 * hint, kMost);
}

} // namespace

CktSetupData::CktSetupData(Circuit* circuit) : owners(expectedOwners(circuit)) {}

std::size_t ElementOwnerSet::mergeBound(std::size_t merged) const {
  constexpr std::size_t kLeast = 1024;
  return 2 * std::max({merged, expected_, kLeast});
}

void ElementOwnerSet::insert(const ElementOwner& owner) {
  // Two-terminal devices fill the expected room with cross records; the
  // single records of other devices grow their list as they come.
  if (crosses_.capacity() < expected_ / 4)
    crosses_.reserve(expected_ / 4);
  if (elementCount() >= mergeAt_)
    compact();
  owners_.push_back(owner);
  merged_ = false;
  collapseCross();
}

void ElementOwnerSet::collapseCross() {
  const std::size_t n = owners_.size();
  if (n < 4)
    return;
  const ElementOwner* last = &owners_[n - 4];
  const int a = last[0].row, b = last[1].row;
  const char* name = last[0].instanceName;
  const ElementOwner pattern[4] = {{a, a, name}, {b, b, name}, {a, b, name}, {b, a, name}};
  if (a == b || !std::equal(last, last + 4, pattern, [](const ElementOwner& x, const ElementOwner& y) {
        return sameElement(x, y) && x.instanceName == y.instanceName;
      }))
    return;
  owners_.resize(n - 4);
  crosses_.push_back(ElementOwner{a, b, name});
}

namespace {

void sortDistinct(std::vector<ElementOwner>& owners) {
  std::sort(owners.begin(), owners.end(), ownerBefore);
  owners.erase(std::unique(owners.begin(), owners.end(),
                           [](const ElementOwner& a, const ElementOwner& b) { return compareOwners(a, b) == 0; }),
               owners.end());
}

} // namespace

void ElementOwnerSet::compact() {
  sortDistinct(owners_);
  sortDistinct(crosses_);
  mergeAt_ = mergeBound(elementCount());
}

void ElementOwnerSet::merge() const {
  if (merged_)
    return;
  owners_.reserve(elementCount());
  for (const ElementOwner& cross : crosses_) {
    const int a = cross.row, b = cross.column;
    for (const ElementOwner& owner : {ElementOwner{a, a, cross.instanceName}, ElementOwner{b, b, cross.instanceName},
                                      ElementOwner{a, b, cross.instanceName}, ElementOwner{b, a, cross.instanceName}})
      owners_.push_back(owner);
  }
  crosses_.clear();
  sortDistinct(owners_);
  mergeAt_ = mergeBound(owners_.size());
  merged_ = true;
}

std::size_t ElementOwnerSet::size() const {
  merge();
  return owners_.size();
}

const ElementOwner* ElementOwnerSet::find(const ElementOwner& owner) const {
  merge();
  auto it = std::lower_bound(owners_.begin(), owners_.end(), owner, ownerBefore);
  return it != owners_.end() && compareOwners(*it, owner) == 0 ? &*it : nullptr;
}

void CKTrecordElementOwner(Circuit* circuit, int row, int column, const char* instanceName) {
  if (!circuit || !instanceName || (circuit->optionBlock && circuit->optionBlock->disableTopologyRecord))
    return;
  NodeTable* table = CKTgetNodeTable(circuit);
  table->ensureIndexes(circuit);
  if (!recordable(circuit, *table, row) || (column != row && !recordable(circuit, *table, column)))
    return;
  CKTlocalData<CktSetupData>(circuit)->owners.insert(ElementOwner{row, column, instanceName});
}
