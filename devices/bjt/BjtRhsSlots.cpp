// Grouping the bipolar transistor's right-hand-side slots by row.
#include "devices/bjt/BjtRhsSlots.h"

namespace {

// Each slot's row: branch n (BjtRhsBranch order) leaves the row of slot 2n
// and enters that of slot 2n + 1.
constexpr std::uint8_t kSlotRows[kBjtRhsSlotCount] = {
    bjtRowCw, bjtRowCp, bjtRowB,  bjtRowBp, bjtRowE,  bjtRowEp, bjtRowC,  bjtRowCw, bjtRowBp, bjtRowS,
    bjtRowS,  bjtRowCp, bjtRowBp, bjtRowEp, bjtRowCp, bjtRowEp, bjtRowBp, bjtRowS,  bjtRowS,  bjtRowCp,
    bjtRowB,  bjtRowCp, bjtRowBp, bjtRowCp, bjtRowBp, bjtRowEp, bjtRowBp, bjtRowCw, bjtRowBp, bjtRowCp,
};

// Whether a load of the model may form the branch's current under the
// iteration: the series resistances' currents only under incremental
// iteration, the substrate and epitaxial ones only where those are modelled.
bool branchFormed(const BJT1_model& model, bool incremental, int branch) {
  switch (branch) {
  case bjtRhsEpi:
    return model.rco != 0;
  case bjtRhsBaseRes:
    return model.rb != 0;
  case bjtRhsEmitterRes:
    return incremental && model.re != 0;
  case bjtRhsCollectorRes:
    return incremental && model.rc != 0;
  case bjtRhsChargeBX:
    return model.given[bjtGiven_xcjc] != 0;
  case bjtRhsSubL:
  case bjtRhsSubV:
  case bjtRhsChargeSubL:
  case bjtRhsChargeSubV:
  case bjtRhsChargeEpiN:
  case bjtRhsChargeEpiC:
    return bjtExtrasPresent(model);
  default:
    return true;
  }
}

} // namespace

void bjtGroupRhsSlots(BJT1_instance& q, const BJT1_model& model, bool incremental, bool groundRead) {
  std::uint32_t slots = 0;
  for (int k = 0; k < kBjtRhsSlotCount; ++k)
    if (branchFormed(model, incremental, k / 2) && (groundRead || q.rhsRow[kSlotRows[k]] != 0))
      slots |= std::uint32_t{1} << k;
  groupRhsSlots(kSlotRows, q.rhsAlias, slots, q.rhsGroups);
  q.rhsGroupedFor = bjtRhsGroupingKey(incremental, groundRead);
}
