// The record of which instance created which matrix element.
#include "kernel/solver/ElementOwnerRecord.h"

#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "platform/kelvar/YString.h"

std::size_t ElementOwnerHash::operator()(const ElementOwner& owner) const {
  return sp_HashValue(std::string_view(owner.instanceName)) + static_cast<std::size_t>(owner.column) * 1001 +
         static_cast<std::size_t>(owner.row);
}

bool ElementOwnerEqual::operator()(const ElementOwner& a, const ElementOwner& b) const {
  return a.row == b.row && a.column == b.column &&
         sp_EqualNoCase(std::string_view(a.instanceName), std::string_view(b.instanceName));
}

namespace {

// Nodes created with flags word 1 (hidden) take no part in the topology.
bool recordable(Circuit* circuit, int number) {
  CKTnode* node = nullptr;
  return CKTfindNodeByNumber(circuit, &node, number) == 0 && node && node->visibility != NodeHidden;
}

} // namespace

void CKTrecordElementOwner(Circuit* circuit, int row, int column, const char* instanceName) {
  if (!circuit || !instanceName || (circuit->optionBlock && circuit->optionBlock->disableTopologyRecord))
    return;
  if (!recordable(circuit, row) || !recordable(circuit, column))
    return;
  CktSetupData* data = CKTlocalData<CktSetupData>(circuit);
  const ElementOwner owner{row, column, instanceName};
  if (!data->owners.find(owner))
    data->owners.add(owner, true);
}
