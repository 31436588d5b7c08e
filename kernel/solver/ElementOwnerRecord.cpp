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

std::size_t ElementOwnerSet::slotOf(const ElementOwner& owner) const {
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(owner.row)) << 32) ^
                            static_cast<std::uint32_t>(owner.column) ^
                            reinterpret_cast<std::uintptr_t>(owner.instanceName) * 0xFF51AFD7ED558CCDull;
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  for (;;) {
    const std::int32_t index = slots_[slot];
    if (index < 0)
      return slot;
    const ElementOwner& held = owners_[static_cast<std::size_t>(index)];
    if (sameElement(held, owner) && held.instanceName == owner.instanceName)
      return slot;
    slot = (slot + 1) & mask;
  }
}

CktSetupData::CktSetupData(Circuit* circuit) : owners(expectedOwners(circuit)) {}

void ElementOwnerSet::rebuildIndex() const {
  // Sized for the expected records at once, so that a large circuit's
  // binding does not index its records again at every doubling.
  const std::size_t records = std::max(owners_.size() + 1, expected_);
  std::size_t size = 64;
  while (size < 2 * records)
    size *= 2;
  slots_.assign(size, -1);
  for (std::size_t i = 0; i < owners_.size(); ++i)
    slots_[slotOf(owners_[i])] = static_cast<std::int32_t>(i);
}

void ElementOwnerSet::insert(const ElementOwner& owner) {
  if (2 * (owners_.size() + 1) > slots_.size()) {
    owners_.reserve(expected_);
    rebuildIndex();
  }
  std::int32_t& slot = slots_[slotOf(owner)];
  if (slot >= 0)
    return;
  slot = static_cast<std::int32_t>(owners_.size());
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
  // The merge moved the records; the next insert indexes them again.
  releaseIndex();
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
