// The level-1 matrix stamp as data: each entry's conductance part and its
// charge part (a capacitance after the small-signal refresh, a companion
// conductance in transient), shared by the loads and the AC load.
#pragma once

#include <cstring>

#include "devices/mos1/Mos1.h"
#include "devices/mos1/Mos1Collapse.h"

template <class T> struct Mos1EntrySum {
  T conductance;
  T charge;
};

// Entry k's conductance part and charge part, each summed in the order
// written. A switch so that a load forms only the entries it adds.
template <class T> [[gnu::always_inline]] inline Mos1EntrySum<T> mos1Entry(const Mos1Results<T>& r, int k) {
  switch (k) {
  case m1BpGp:
    return {T(0), -r.gbChargeDerivG};
  case m1BpSp:
    return {-r.bdDerivB - r.bdDerivD - r.gbs,
            r.gbChargeDerivD + r.gbChargeDerivB + r.gbChargeDerivG - r.bdChargeDerivD - r.capbd - r.capbs};
  case m1BpDp:
    return {r.bdDerivD, r.bdChargeDerivD - r.gbChargeDerivD};
  case m1SpBp:
    return {-r.gbs - r.gmbs, -r.gsChargeDerivB - r.capbs};
  case m1SpGp:
    return {-r.gm, -r.gsChargeDerivG};
  case m1DpBp:
    return {-r.bdDerivB + r.gmbs, -r.gdChargeDerivB - r.capbd};
  case m1GpBp:
    return {T(0), r.gdChargeDerivB + r.gsChargeDerivB + r.gbChargeDerivB};
  case m1GpDp:
    return {T(0), r.gdChargeDerivD + r.gsChargeDerivD + r.gbChargeDerivD};
  case m1GpSp:
    return {T(0), -(r.gdChargeDerivG + r.gdChargeDerivD + r.gdChargeDerivB + r.gsChargeDerivG + r.gsChargeDerivD +
                    r.gsChargeDerivB + r.gbChargeDerivG + r.gbChargeDerivD + r.gbChargeDerivB)};
  case m1DpGp:
    return {r.gm, -r.gdChargeDerivG};
  case m1DDp:
    return {-r.drainResConductance, T(0)};
  case m1DpD:
    return {-r.drainResConductance, T(0)};
  case m1DD:
    return {r.drainResConductance, T(0)};
  case m1SSp:
    return {-r.sourceResConductance, T(0)};
  case m1SpS:
    return {-r.sourceResConductance, T(0)};
  case m1SS:
    return {r.sourceResConductance, T(0)};
  case m1GpGp:
    return {r.gateResConductance, r.gdChargeDerivG + r.gsChargeDerivG + r.gbChargeDerivG};
  case m1GGp:
    return {-r.gateResConductance, T(0)};
  case m1GpG:
    return {-r.gateResConductance, T(0)};
  case m1GG:
    return {r.gateResConductance, T(0)};
  case m1BpBp:
    return {r.bulkResConductance + r.bdDerivB + r.gbs, -r.gbChargeDerivB + r.capbd + r.capbs};
  case m1BBp:
    return {-r.bulkResConductance, T(0)};
  case m1BpB:
    return {-r.bulkResConductance, T(0)};
  case m1BB:
    return {r.bulkResConductance, T(0)};
  case m1SpSp:
    return {r.shuntConductance + r.sourceResConductance + r.gbs + r.gmbs + r.gm + r.gds,
            r.gsChargeDerivG + r.gsChargeDerivB + r.gsChargeDerivD + r.capbs};
  case m1DpSp:
    return {-r.shuntConductance + r.bdDerivB + r.bdDerivD - r.gmbs - r.gm - r.gds,
            r.gdChargeDerivG + r.gdChargeDerivD + r.gdChargeDerivB + r.bdChargeDerivD + r.capbd};
  case m1SpDp:
    return {-r.shuntConductance - r.gds, -r.gsChargeDerivD};
  case m1DpDp:
    return {r.shuntConductance + r.drainResConductance - r.bdDerivD + r.gds, -r.gdChargeDerivD - r.bdChargeDerivD};
  }
  __builtin_unreachable();
}

template <class T> void mos1EntrySums(const Mos1Results<T>& r, Mos1EntrySum<T> (&e)[mos1EntryCount]) {
  for (int k = 0; k < mos1EntryCount; ++k)
    e[k] = mos1Entry(r, k);
}

// The (row, column) nodes of each entry, in the instance's order.
inline void mos1EntryNodes(const MOS1_instance& d, int (&nodes)[mos1EntryCount][2]) {
  const int D = d.drainNode, G = d.gateNode, S = d.sourceNode, B = d.bulkNode;
  const int Dp = d.drainNodeInt, Gp = d.gateNodeInt, Sp = d.sourceNodeInt, Bp = d.bulkNodeInt;
  const int table[mos1EntryCount][2] = {{Bp, Gp}, {Bp, Sp}, {Bp, Dp}, {Sp, Bp}, {Sp, Gp}, {Dp, Bp}, {Gp, Bp},
                                        {Gp, Dp}, {Gp, Sp}, {Dp, Gp}, {D, Dp},  {Dp, D},  {D, D},   {S, Sp},
                                        {Sp, S},  {S, S},   {Gp, Gp}, {G, Gp},  {Gp, G},  {G, G},   {Bp, Bp},
                                        {B, Bp},  {Bp, B},  {B, B},   {Sp, Sp}, {Dp, Sp}, {Sp, Dp}, {Dp, Dp}};
  for (int k = 0; k < mos1EntryCount; ++k) {
    nodes[k][0] = table[k][0];
    nodes[k][1] = table[k][1];
  }
}

// Whether an entry adds +0 in every load: the series-resistance entries of
// a terminal without resistance, whose conductance is then +0.
inline bool mos1EntryAlwaysPlusZero(const Mos1Collapse& collapse, int entry) {
  switch (entry) {
  case m1DDp:
  case m1DpD:
  case m1DD:
    return collapse.drain;
  case m1SSp:
  case m1SpS:
  case m1SS:
    return collapse.source;
  case m1GGp:
  case m1GpG:
  case m1GG:
    return collapse.gate;
  case m1BBp:
  case m1BpB:
  case m1BB:
    return collapse.bulk;
  default:
    return false;
  }
}

// The entries that may carry their cell's +0 (see MosEntryAddition.h): the
// internal nodes' diagonal entries, whose cells a terminal without series
// resistance shares with its +0 entries.
inline constexpr std::uint32_t kMos1ZeroFoldTargets =
    std::uint32_t{1} << m1GpGp | std::uint32_t{1} << m1BpBp | std::uint32_t{1} << m1SpSp | std::uint32_t{1} << m1DpDp;

// The cells of the common arrangement: the bulk tied to the source and no
// series resistance (so each primed node is its terminal's), with drain,
// gate and source apart. The (b',g') entry comes with its model only.
namespace mos1_cell_plan {
constexpr std::uint32_t bit(int k) { return std::uint32_t{1} << k; }
using Plan = MosCellPlan<bit(m1BpGp), bit(m1BpGp) | bit(m1SpGp), bit(m1BpSp) | bit(m1SpBp) | bit(m1BpBp) | bit(m1SpSp),
                         bit(m1BpDp) | bit(m1SpDp), bit(m1DpBp) | bit(m1DpSp), bit(m1GpBp) | bit(m1GpSp), bit(m1GpDp),
                         bit(m1DpGp), bit(m1GpGp), bit(m1DpDp)>;
} // namespace mos1_cell_plan
using Mos1TiedBulkCells = mos1_cell_plan::Plan;

// Whether the model has the gate entries (b',g') and, for the other three,
// (g',b'), (g',d'), (g',s').
inline bool mos1HasGateBulkEntry(const MOS1_model& model) { return model.tox != 0 || model.cgbo != 0; }
inline bool mos1HasGateEntries(const MOS1_model& model) {
  return model.tox != 0 || model.cgdo != 0 || model.cgso != 0 || model.cgbo != 0;
}
inline bool mos1EntryExists(const MOS1_model& model, int entry) {
  if (entry == m1BpGp)
    return mos1HasGateBulkEntry(model);
  if (entry == m1GpBp || entry == m1GpDp || entry == m1GpSp)
    return mos1HasGateEntries(model);
  return true;
}

// The terminal row of each right-hand-side slot.
inline constexpr std::uint8_t kMos1RhsSlotRow[mos1RhsSlotCount] = {3, 6, 1, 7, 2, 5, 0, 4, 4, 5, 6, 4, 6,
                                                                    5, 4, 5, 7, 4, 7, 5, 7, 6, 6, 4, 6, 5};

// The right-hand-side groups of the common arrangement (the bulk tied to the
// source, no series resistance, plain iteration): the drain row's slots, the
// gate row's, then the source row's, which are left out on ground.
namespace mos1_rhs_plan {
template <int... K> constexpr std::uint32_t slots() { return ((std::uint32_t{1} << K) | ...); }
inline constexpr std::uint32_t kDrain = slots<11, 14, 17, 23>();
inline constexpr std::uint32_t kGate = slots<16, 18, 20>();
inline constexpr std::uint32_t kSource = slots<10, 12, 13, 15, 19, 21, 22, 24, 25>();
} // namespace mos1_rhs_plan

inline bool mos1RhsPlanHolds(const RhsSlotGroups<mos1RhsSlotCount>& groups) {
  using namespace mos1_rhs_plan;
  return rhsGroupsFollow<kDrain, kGate, kSource>(groups);
}

// Adds a load's currents to their rows: by the plan where it holds and the
// multiplier is 1, else through the groups.
template <class T, class Cell>
inline void mos1AddRhs(const RhsSlotCurrents<T, mos1RhsSlotCount>& currents, Cell* rhs, const MOS1_instance& d,
                       double multiplier) {
  using namespace mos1_rhs_plan;
  if (d.rhsPlanned && multiplier == 1)
    currents.template addPlanned<kDrain, kGate, kSource>(rhs, d.rhsRow, d.rhsGroups);
  else
    currents.addTo(rhs, d.rhsRow, d.rhsGroups, static_cast<Cell>(multiplier));
}

// The right-hand-side slots a load may form: those of a series resistance
// only where it is present, and of the resistances and the shunt only under
// incremental iteration.
inline std::uint32_t mos1RhsSlots(const Mos1Collapse& c, bool incremental) {
  const auto branch = [](int n) { return std::uint32_t{3} << 2 * n; };
  std::uint32_t slots = (std::uint32_t{1} << mos1RhsSlotCount) - 1;
  const bool absent[] = {c.bulk, c.gate, c.source, c.drain};
  for (int n = m1RhsBulkRes; n <= m1RhsDrainRes; ++n)
    if (absent[n] || !incremental)
      slots &= ~branch(n);
  if (!incremental)
    slots &= ~branch(m1RhsShunt);
  return slots;
}

// Whether anything reads the ground row of the right-hand side before the
// solve clears it: only the text dump of the matrix and its vectors does.
inline bool mos1GroundRowRead(const OptionBlock& options) {
  return options.writeMatrixFile && *options.writeMatrixFile;
}

// What the groups were made for: the four terminal flags of the collapse,
// a byte each, taken as one word above the incremental and ground-row bits
// (one load and a compare in every load, where packing the flags bit by bit
// cost a dozen instructions).
inline std::uint32_t mos1GroupingKey(const Mos1Collapse& c, bool incremental, bool groundRead) {
  std::uint32_t terminals;
  static_assert(sizeof c == sizeof terminals);
  std::memcpy(&terminals, &c, sizeof terminals);
  return terminals << 2 | static_cast<std::uint32_t>(incremental) << 1 | static_cast<std::uint32_t>(groundRead);
}

// Groups the stamped entries by cell and the right-hand-side slots by row
// for the absent series resistances of `collapse` and the iteration; the
// slots on the ground row only when it is read.
void mos1GroupEntries(MOS1_instance& d, const Mos1Collapse& collapse, bool incremental, bool groundRead);
