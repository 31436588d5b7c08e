// Currents in slots against terminal rows, some of which share a node, and
// added row by row through the slot groups end every row bit for bit as one
// addition per formed current in slot order would, in 80-bit and binary128
// rows, for any multiplier, with negative-zero rows and currents, and with
// slots the load left unformed, whether the unformed slots were filled with
// -0 from the start or only those from the first unformed one on; so too
// through a compile-time plan of the groups, where the groups follow it.
#include <gtest/gtest.h>

#include <bit>

#include "devices/support/RhsSlotGroups.h"
#include "kernel/Precision.h"
#include "testsupport/SameBits.h"

namespace mos_rhs_slots_test {
namespace {

constexpr int kRows = 4;
// Terminal rows 0 and 2 share node 3, row 3 shares node 1 with row 1.
const std::int32_t kNodeOf[kRows] = {3, 1, 3, 1};
const std::uint8_t kAlias[kRows] = {0, 1, 0, 1};
constexpr int kSlots = 7;
const std::uint8_t kRowOf[kSlots] = {0, 2, 1, 3, 2, 0, 3};
constexpr std::uint32_t kAllFormed = (1u << kSlots) - 1;
// The groups of all slots: those on node 3, then those on node 1.
constexpr std::uint32_t kNode3Slots = 0b0110011, kNode1Slots = 0b1001100;

struct RowCase {
  const char* label;
  double rhs[4];
  double currents[kSlots];
  double multiplier;
  std::uint32_t formed;
};

const RowCase kCases[] = {
    {"plain sums", {0, 1, 0, 2}, {0.1, 0.2, 1e-17, -0.3, 4, 1e17, -1e17}, 1, kAllFormed},
    {"-0 rows, +0 currents", {0, -0.0, 0, -0.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1, kAllFormed},
    {"-0 rows, mixed zeros", {0, -0.0, 0, -0.0}, {-0.0, 0.0, -0.0, -0.0, 0.0, -0.0, -0.0}, 1, kAllFormed},
    {"order-sensitive rounding", {0, 1, 0, 0}, {1e36, -1e36, 0.5, 1, 0.5, 0.75, -1}, 1, kAllFormed},
    {"scaled", {0, -7, 0, 1e-3}, {3, -1, 1e-20, 5, 2, -3, 0.25}, 0.5, kAllFormed},
    {"-0 rows, unformed slots", {0, -0.0, 0, -0.0}, {-0.0, 1, 2, 3, 4, -0.0, -0.0}, 1, 0b1100001},
    {"-0 rows, unformed slots, negative multiplier", {0, -0.0, 0, -0.0}, {-0.0, 1, 2, 3, 4, 5, 6}, -2, 0b1100001},
    {"nothing formed", {0, -0.0, 0, 5}, {1, 2, 3, 4, 5, 6, 7}, 1, 0},
};

template <class Cell> void checkRowAddition() {
  RhsSlotGroups<kSlots> groups;
  groupRhsSlots(kRowOf, kAlias, kAllFormed, groups);
  for (const RowCase& c : kCases) {
    SCOPED_TRACE(c.label);
    Cell expected[4], found[4];
    for (int i = 0; i < 4; ++i)
      expected[i] = static_cast<Cell>(c.rhs[i]);
    const Cell multiplier = static_cast<Cell>(c.multiplier);
    for (int k = 0; k < kSlots; ++k)
      if (c.formed >> k & 1)
        expected[kNodeOf[kRowOf[k]]] += multiplier * static_cast<Cell>(c.currents[k]);
    // Filled with -0 throughout, and only from the first unformed slot on.
    const int firstUnformed = std::countr_one(c.formed);
    for (const bool partial : {false, true}) {
      SCOPED_TRACE(partial ? "filled from the first unformed slot" : "filled throughout");
      RhsSlotCurrents<Cell, kSlots> currents =
          partial ? RhsSlotCurrents<Cell, kSlots>(firstUnformed) : RhsSlotCurrents<Cell, kSlots>();
      for (int k = 0; k < kSlots; ++k)
        if (c.formed >> k & 1)
          currents.set(k, static_cast<Cell>(c.currents[k]));
      for (const bool planned : {false, true}) {
        if (planned && c.multiplier != 1)
          continue;
        SCOPED_TRACE(planned ? "by the plan" : "through the groups");
        for (int i = 0; i < 4; ++i)
          found[i] = static_cast<Cell>(c.rhs[i]);
        if (planned)
          currents.template addPlanned<kNode3Slots, kNode1Slots>(found, kNodeOf, groups);
        else
          currents.addTo(found, kNodeOf, groups, multiplier);
        for (int i = 0; i < 4; ++i)
          EXPECT_TRUE(sameBits(found[i], expected[i])) << "row " << i << ": " << static_cast<double>(found[i])
                                                       << " " << static_cast<double>(expected[i]);
      }
    }
  }
}

TEST(RhsSlotGroups, RowsEndAsWithOneAdditionPerFormedCurrent) {
  checkRowAddition<Real80>();
  checkRowAddition<Quad>();
}

// Slots left out of the groups are never added, wherever their rows are.
TEST(RhsSlotGroups, UngroupedSlotsAreNotAdded) {
  RhsSlotGroups<kSlots> groups;
  groupRhsSlots(kRowOf, kAlias, 0b0000110, groups);
  Real80 rhs[4] = {0, 0, 0, 0};
  RhsSlotCurrents<Real80, kSlots> currents;
  for (int k = 0; k < kSlots; ++k)
    currents.set(k, static_cast<Real80>(1 << k));
  currents.addTo(rhs, kNodeOf, groups, Real80(1));
  EXPECT_EQ(rhs[3], 2);
  EXPECT_EQ(rhs[1], 4);
  EXPECT_EQ(rhs[0], 0);
  EXPECT_EQ(rhs[2], 0);
}

// A plan is followed by groups that are, in order, a prefix of its slot
// sets; a plan followed adds as the groups do.
using Groups = RhsSlotGroups<kSlots>;
using Currents = RhsSlotCurrents<Real80, kSlots>;
struct PlanCase {
  const char* label;
  std::uint32_t grouped;
  bool (*follows)(const Groups&);
  void (*addPlanned)(const Currents&, Real80*, const Groups&);
  bool expected;
};

template <std::uint32_t... Plan> PlanCase planCase(const char* label, std::uint32_t grouped, bool expected) {
  return {label, grouped, &rhsGroupsFollow<Plan...>,
          [](const Currents& c, Real80* rhs, const Groups& g) { c.addPlanned<Plan...>(rhs, kNodeOf, g); }, expected};
}

TEST(RhsSlotGroups, APlanIsFollowedByThePrefixesOfItsGroupsInOrder) {
  const PlanCase cases[] = {
      planCase<kNode3Slots, kNode1Slots>("both groups", kAllFormed, true),
      planCase<kNode3Slots, kNode1Slots>("the first group alone", kNode3Slots, true),
      planCase<kNode3Slots, kNode1Slots, 0b1>("a plan longer than the groups", kAllFormed, true),
      planCase<kNode1Slots, kNode3Slots>("the groups in the other order", kAllFormed, false),
      planCase<kNode3Slots>("a plan shorter than the groups", kAllFormed, false),
      planCase<kNode3Slots, kNode1Slots>("a slot missing from a group", 0b1111110, false),
      planCase<0b10, 0b100>("groups of one slot", 0b0000110, true),
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.label);
    Groups groups;
    groupRhsSlots(kRowOf, kAlias, c.grouped, groups);
    EXPECT_EQ(c.follows(groups), c.expected);
    if (!c.expected)
      continue;
    Currents currents;
    for (int k = 0; k < kSlots; ++k)
      currents.set(k, static_cast<Real80>(kCases[0].currents[k]));
    Real80 expected[4] = {0, 1, 0, 2}, found[4] = {0, 1, 0, 2};
    currents.addTo(expected, kNodeOf, groups, Real80(1));
    c.addPlanned(currents, found, groups);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(sameBits(found[i], expected[i])) << "row " << i;
  }
}

} // namespace
} // namespace mos_rhs_slots_test
