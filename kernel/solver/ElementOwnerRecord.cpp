// The record of which instance created which matrix element.
#include "kernel/solver/ElementOwnerRecord.h"

#include <algorithm>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "platform/kelvar/YString.h"

namespace {

bool sameElement(const ElementOwner& a, const ElementOwner& b) { return a.row == b.row && a.column == b.column; }

int compareOwners(const ElementOwner& a, const ElementOwner& b) {
  if (!sameElement(a, b))
    return (a.row != b.row ? a.row < b.row : a.column < b.column) ? -1 : 1;
  return a.instanceName == b.instanceName ? 0 : sp_CompareNoCase(a.instanceName, b.instanceName);
}

bool ownerBefore(const ElementOwner& a, const ElementOwner& b) { return compareOwners(a, b) < 0; }

// Nodes created with flags word 1 (hidden) take no part in the topology.
bool recordable(Circuit* circuit, int number) {
  CKTnode* node = nullptr;
  return CKTfindNodeByNumber(circuit, &node, number) == 0 && node && node->visibility != NodeHidden;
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
  if (owners_.capacity() < expected_)
    owners_.reserve(expected_);
  if (owners_.size() >= mergeAt_)
    merge();
  owners_.push_back(owner);
  merged_ = false;
}

void ElementOwnerSet::merge() const {
  if (merged_)
    return;
  std::sort(owners_.begin(), owners_.end(), ownerBefore);
  owners_.erase(std::unique(owners_.begin(), owners_.end(),
                            [](const ElementOwner& a, const ElementOwner& b) { return compareOwners(a, b) == 0; }),
                owners_.end());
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
  if (!recordable(circuit, row) || !recordable(circuit, column))
    return;
  CKTlocalData<CktSetupData>(circuit)->owners.insert(ElementOwner{row, column, instanceName});
}
