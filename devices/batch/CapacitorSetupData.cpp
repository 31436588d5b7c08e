// The batch object's own operations: position set, list access, incidence
// lists and the batch precision.
#include "devices/batch/CapacitorSetupData.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

namespace {
const CapacitorElemDef kEmptyDef{};
}

int CapacitorPositionSet::find(int row, int column) const {
  const auto it = index_.find(key(row, column));
  return it == index_.end() ? -1 : it->second;
}

int CapacitorPositionSet::insert(int row, int column) {
  const auto [it, inserted] = index_.try_emplace(key(row, column), static_cast<int>(list_.size()));
  if (inserted)
    list_.push_back(CapacitorMatPos{row, column, it->second});
  return it->second;
}

void CapacitorPositionSet::clear() {
  list_.clear();
  index_.clear();
}

const CapacitorElemDef& CapacitorSetupData::capacitor(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < capacitors.size() ? capacitors[index] : kEmptyDef;
}

const CapacitorElemDef& CapacitorSetupData::conductance(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < conductances.size() ? conductances[index] : kEmptyDef;
}

const CapacitorHandle* CapacitorSetupData::handle(int h) const {
  return h >= 0 && static_cast<std::size_t>(h) < handles.size() ? &handles[h] : nullptr;
}

int CapacitorSetupData::addHandle(std::int32_t kind, int index) {
  handles.push_back(CapacitorHandle{kind, index});
  return static_cast<int>(handles.size()) - 1;
}

void CapacitorSetupData::buildRhsIncidence() {
  // Node number -> its record; the records are in ascending node order.
  std::unordered_map<int, CapacitorRhsDef*> byNode;
  for (CapacitorRhsDef& def : rhsDefs) {
    def.incidenceCount = 0;
    byNode[def.node] = &def;
  }
  auto add = [&](int node, std::int32_t code) {
    CapacitorRhsDef* def = byNode.at(node);
    assert(static_cast<std::size_t>(def->incidenceStart + def->incidenceCount) < rhsIncidence.size());
    rhsIncidence[def->incidenceStart + def->incidenceCount++] = code;
  };
  for (const CapacitorRunTimeIntegrator& cap : integrators) {
    if (cap.node1 == cap.node2)
      continue;
    if (cap.node1 != 0)
      add(cap.node1, 2 * cap.stateOffset);
    if (cap.node2 != 0)
      add(cap.node2, 2 * cap.stateOffset + 1);
  }
}

void CapacitorSetupData::clearRunTimeData() {
  integrators.clear();
  resistors.clear();
  positions.clear();
  matElems.clear();
  rhsIncidence.clear();
  rhsDefs.clear();
  quadCellsBound = false;
  probesChanged = true;
}

CapacitorSetupData* CKTcapSetupData(Circuit* circuit) { return CKTlocalData<CapacitorSetupData>(circuit); }

int CKTcapPrecision(const Circuit* circuit) {
  if (circuit->precisionMode == PrecisionQuad)
    return 2;
  if (circuit->optionBlock->capLongPrec == 1 || circuit->precisionMode == PrecisionExtended)
    return 1;
  return 0;
}
