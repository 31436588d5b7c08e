// The batch object's own operations: position set, list access, incidence
// lists and the batch precision.
#include "devices/batch/CapacitorSetupData.h"

#include <algorithm>
#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"

namespace {

// Gives each matrix position of the batch an index, its place in a list in order of first
// insertion, found through a hash table of list indices beside that list; lookups by index outside
// a list answer with shared empty records. Setup inserts positions and appends handles, then
// releaseSetupRoom drops the table and spare room. clearRunTimeData empties what binding formed,
// while definitions, handles and the per-element probe settings stay.
const CapacitorElemDef kEmptyDef{};
const BatchProbeSettings kUnsetProbe{};

const BatchProbeSettings& probeAt(const YVector<BatchProbeSettings>& probes, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < probes.size() ? probes[index] : kUnsetProbe;
}

// A list grown by doubling, copied into room for its records alone.
template <class T>
void fitToSize(YVector<T>& list) {
  if (list.capacity() > list.size())
    list = YVector<T>(list);
}

} // namespace

// Linear probing, which ends only at a match or an empty slot: the table must hold at least one
// slot of -1, or an absent pair would loop forever.
std::size_t CapacitorPositionSet::slotOf(int row, int column) const {
  // Each number passes through 32 unsigned bits first, so that a negative column does not
  // sign-extend over the row's half of the key.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(column);
  // Stands in for a modulo because the size is a power of two; an empty table would give a mask of
  // all ones, so callers build it first.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  for (;;) {
    const std::int32_t index = slots_[slot];
    if (index < 0 || (list_[index].row == row && list_[index].column == column))
      return slot;
    slot = (slot + 1) & mask;
  }
}

void CapacitorPositionSet::rebuildIndex(std::size_t count) const {
  // With no count given, 31 listed positions ask for 32 and fit 64 slots; 32 ask for 33, and as 66
  // exceeds 64 the table doubles to 128.
  const std::size_t positions = std::max(count, list_.size() + 1);
  std::size_t size = 64;
  while (size < 2 * positions)
    size *= 2;
  // Every slot must be empty before the loop, since slotOf reads the table while it is being
  // filled.
  slots_.assign(size, -1);
  for (std::size_t i = 0; i < list_.size(); ++i)
    slots_[slotOf(list_[i].row, list_[i].column)] = static_cast<std::int32_t>(i);
}

int CapacitorPositionSet::find(int row, int column) const {
  if (list_.empty())
    return -1;
  // After releaseIndex the list remains without its table, so the first lookup writes the mutable
  // table even though the method is const.
  if (slots_.empty())
    rebuildIndex();
  return slots_[slotOf(row, column)];
}

int CapacitorPositionSet::insert(int row, int column) {
  // Must come before the slot is taken, because a rebuild would leave the reference below
  // dangling. An empty table passes this test too, so the first insert builds it.
  if (2 * (list_.size() + 1) > slots_.size())
    rebuildIndex();
  std::int32_t& slot = slots_[slotOf(row, column)];
  if (slot < 0) {
    slot = static_cast<std::int32_t>(list_.size());
    list_.push_back(CapacitorMatPos{row, column});
  }
  return slot;
}

void CapacitorPositionSet::reserve(std::size_t count) {
  if (2 * count > slots_.size())
    rebuildIndex(count);
}

void CapacitorPositionSet::clear() {
  list_.clear();
  slots_.clear();
}

void CapacitorPositionSet::releaseIndex() {
  std::vector<std::int32_t>().swap(slots_);
  fitToSize(list_);
}

void CapacitorPositionSet::release() {
  std::vector<std::int32_t>().swap(slots_);
  list_ = YVector<CapacitorMatPos>();
}

const CapacitorElemDef& CapacitorSetupData::capacitor(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < capacitors.size() ? capacitors[index] : kEmptyDef;
}

const CapacitorElemDef& CapacitorSetupData::conductance(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < conductances.size() ? conductances[index] : kEmptyDef;
}

const BatchProbeSettings& CapacitorSetupData::capacitorProbe(int index) const { return probeAt(capacitorProbes, index); }

BatchProbeSettings& CapacitorSetupData::ensureProbe(std::int32_t kind, int index) {
  assert(index >= 0);
  const bool capacitor = kind == CapElemCapacitor;
  YVector<BatchProbeSettings>& probes = capacitor ? capacitorProbes : conductanceProbes;
  // Sized to the whole list at once: outputs often probe every element in
  // turn, which would otherwise grow the list by doubling.
  if (static_cast<std::size_t>(index) >= probes.size())
    probes.resize(std::max(static_cast<std::size_t>(index) + 1, (capacitor ? capacitors : conductances).size()));
  // The reference holds only until the list grows again, which a later call with a higher index
  // can cause.
  return probes[index];
}

const CapacitorHandle* CapacitorSetupData::handle(int h) const {
  return h >= 0 && static_cast<std::size_t>(h) < handles.size() ? &handles[h] : nullptr;
}

int CapacitorSetupData::addHandle(std::int32_t kind, int index) {
  CapacitorHandle record;
  record.kind = static_cast<std::uint32_t>(kind);
  record.index = index;
  handles.push_back(record);
  return static_cast<int>(handles.size()) - 1;
}

void CapacitorSetupData::releaseSetupRoom() {
  // A batch built but left unbound keeps them for the binding still to come.
  const bool bound = matElems.size() == positions.size();
  if (bound && integrators.empty() && quadCells.empty())
    positions.release();
  else
    positions.releaseIndex();
  fitToSize(capacitors);
  fitToSize(conductances);
  fitToSize(handles);
}

void CapacitorSetupData::clearRunTimeData() {
  integrators.clear();
  integratorProbes.clear();
  resistors.clear();
  positions.clear();
  matElems.clear();
  capSums.clear();
  capacitiveStamps.clear();
  conductiveStamps.clear();
  quadCells.clear();
  quadCellsBound = false;
  probesChanged = true;
}

CapacitorSetupData* CKTcapSetupData(Circuit* circuit) { return CKTlocalData<CapacitorSetupData>(circuit); }

int CKTcapPrecision(const Circuit* circuit) {
  // Tested first, so a binary128 circuit stays at 2 even when capLongPrec is 1.
  if (circuit->precisionMode == PrecisionQuad)
    return 2;
  if (circuit->optionBlock->capLongPrec == 1 || circuit->precisionMode == PrecisionExtended)
    return 1;
  return 0;
}
