// Option values in the block: each option stored and read at its identifier's
// position, the force rule, the pseudo-transient tolerance swap, the values
// derived at the start of a job, the ptaConfig presets and the conv decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/ConvOptionDecoding.h"
#include "kernel/OptionBlockValues.h"
#include "kernel/OptionRegistry.h"
#include "kernel/OptionTable.h"
#include "kernel/OptionsData.h"
#include "kernel/PtaConfigPresets.h"

namespace {

// Supplies the identifier and type the block functions work from. An unknown name is reported, and
// the zeroed definition is returned so that the test can go on.
IFparamInfo definitionOf(const char* name) {
  IFparamInfo info{};
  EXPECT_TRUE(OptionRegistry::instance().find(YString(name), info)) << name;
  return info;
}

// Sets the payload and nothing else. The type in the option's definition decides which member is
// stored, so the helper chosen must fit that type.
IFparamValue realValue(double v) {
  IFparamValue value;
  value.payload.real = v;
  return value;
}
IFparamValue intValue(int v) {
  IFparamValue value;
  value.payload.integer = v;
  return value;
}
IFparamValue textValue(const char* v) {
  IFparamValue value;
  value.payload.text = v;
  return value;
}

// A zero-filled block, as a new circuit receives it.
std::unique_ptr<OptionBlock> zeroBlock() {
  // make_unique value-initialises the block. That gives zeros as long as OptionBlock has no
  // constructor or member initialisers of its own.
  return std::make_unique<OptionBlock>();
}

// The running serial gives neighbouring options different values, so a store at the wrong offset
// shows up. The added 0.25 is exact in binary, which makes the equality checks on doubles valid.
// Text options point at one of five places in a static literal that outlives the block.
TEST(OptionBlockValues, EachOptionIsStoredAndReadAtItsIdentifierOffset) {
  static const char* const kText = "stored text";
  auto block = zeroBlock();
  int serial = 0;
  for (const OptionTableRow& row : kSimulatorOptions) {
    SCOPED_TRACE(row.name);
    IFparamInfo definition = definitionOf(row.name);
    ++serial;
    IFparamValue value = row.kind == OptionKind::Real   ? realValue(serial + 0.25)
                         : row.kind == OptionKind::Text ? textValue(kText + serial % 5)
                                                        : intValue(serial);
    ASSERT_TRUE(storeOptionValue(*block, definition, value));

    // An identifier is the block's base plus a byte offset, so 10048 for reltol lies 48 bytes in.
    // The raw bytes are checked beside readOptionValue because a store and a read that share one
    // wrong offset would agree with each other. They are copied with memcpy, as the address is a
    // plain byte pointer.
    const std::byte* at = reinterpret_cast<const std::byte*>(block.get()) + (row.id - kOptionBlockIdBase);
    IFparamValue back;
    ASSERT_TRUE(readOptionValue(*block, definition, back));
    if (row.kind == OptionKind::Real) {
      double raw;
      std::memcpy(&raw, at, sizeof raw);
      EXPECT_EQ(raw, serial + 0.25);
      EXPECT_EQ(back.payload.real, serial + 0.25);
    } else if (row.kind == OptionKind::Text) {
      const char* raw;
      std::memcpy(&raw, at, sizeof raw);
      EXPECT_EQ(raw, kText + serial % 5); // the reference itself, never a copy
      EXPECT_EQ(back.payload.text, kText + serial % 5);
    } else {
      std::int32_t raw;
      std::memcpy(&raw, at, sizeof raw);
      EXPECT_EQ(raw, serial);
      EXPECT_EQ(back.payload.integer, serial);
    }
  }
}

TEST(OptionBlockValues, NamesSharingAValueReadAndWriteTheSameField) {
  auto block = zeroBlock();
  storeOptionValue(*block, definitionOf("co"), intValue(132));
  EXPECT_EQ(block->width, 132);
  storeOptionValue(*block, definitionOf("acct"), intValue(1));
  IFparamValue back;
  readOptionValue(*block, definitionOf("timeStats"), back);
  EXPECT_EQ(back.payload.integer, 1);
  storeOptionValue(*block, definitionOf("RELTOL"), realValue(1e-4));
  EXPECT_EQ(block->reltol, 1e-4);
}

// An identifier and type that must be refused, with a label for the failure message.
struct OutOfBlockCase {
  const char* what;
  int id;
  int type;
};

// A refused call must leave no trace: the block's gmin stays 0 and the caller's value keeps its
// -3.0. The gmin row has an offset inside the block, yet is refused. The last row has offset 4,
// where a double would straddle an 8-byte boundary.
TEST(OptionBlockValues, IdentifiersThatLocateNoValueAreNeitherStoredNorRead) {
  const OutOfBlockCase cases[] = {
      {"classic identifier", 2, IF_SET | IF_REAL},
      {"below the block", 9999, IF_SET | IF_INTEGER},
      {"the classic gmin's place", 10000 + static_cast<int>(offsetof(OptionBlock, gmin)), IF_SET | IF_REAL},
      {"past the block", 10000 + static_cast<int>(sizeof(OptionBlock)), IF_SET | IF_INTEGER},
      {"real value not on an 8-byte boundary", 10004, IF_SET | IF_REAL},
  };
  for (const OutOfBlockCase& c : cases) {
    auto block = zeroBlock();
    IFparamInfo definition{};
    definition.id = c.id;
    definition.type = c.type;
    EXPECT_FALSE(storeOptionValue(*block, definition, realValue(7.0))) << c.what;
    IFparamValue back;
    back.payload.real = -3.0;
    EXPECT_FALSE(readOptionValue(*block, definition, back)) << c.what;
    EXPECT_EQ(back.payload.real, -3.0) << c.what;
    EXPECT_EQ(block->gmin, 0.0) << c.what;
  }
}

TEST(OptionBlockValues, AKindTheBlockDoesNotHoldStoresNothing) {
  auto block = zeroBlock();
  IFparamInfo definition = definitionOf("reltol");
  // The identifier stays that of reltol, a valid place in the block, so the kind alone causes the
  // refusal.
  definition.type = IF_SET | 0x8; // complex
  EXPECT_FALSE(storeOptionValue(*block, definition, realValue(5.0)));
  EXPECT_EQ(block->reltol, 0.0);
}

enum class Set { Plain, Forced };
// One call of decideSet and the decision it must return, given the steps before it in the same
// case.
struct ForceStep {
  Set set;
  OptionsData::SetDecision expected;
};
struct ForceCase {
  const char* what;
  std::vector<ForceStep> steps;
};

// Once a forced set has been stored, a later plain set is ignored and a later forced one is
// refused. Plain sets claim nothing, so a forced set after them is still stored.
TEST(OptionsData, TheFirstForcedSetWins) {
  using D = OptionsData::SetDecision;
  const ForceCase cases[] = {
      {"plain sets all store", {{Set::Plain, D::Store}, {Set::Plain, D::Store}}},
      {"forced, then plain ignored, then forced refused",
       {{Set::Forced, D::Store}, {Set::Plain, D::IgnoreForced}, {Set::Forced, D::RefuseForced}}},
      {"plain, then forced replaces and forces", {{Set::Plain, D::Store}, {Set::Forced, D::Store}, {Set::Plain, D::IgnoreForced}}},
  };
  for (const ForceCase& c : cases) {
    // What has been forced is remembered in this object, so each case starts with a new one.
    OptionsData data(nullptr);
    for (const ForceStep& step : c.steps)
      EXPECT_EQ(data.decideSet(10048, step.set == Set::Forced), step.expected) << c.what;
    // The memory is kept per identifier: forcing 10048 must leave 10056 free to be forced.
    EXPECT_EQ(data.decideSet(10056, true), D::Store) << "another option is not affected: " << c.what;
  }
}

// Fills both tolerance sets with values that tell them apart.
void fillTolerances(OptionBlock& block) {
  // Treats each tolerance set as 12 doubles in a row, starting at reltol and ptareltol. This
  // depends on the field order in OptionBlock, so a field added, removed or moved inside either
  // set changes what these loops reach.
  double* solution = &block.reltol;
  double* pseudo = &block.ptareltol;
  for (int i = 0; i < 12; ++i) {
    solution[i] = 1.0 + i;
    pseudo[i] = 100.0 + i;
  }
}

TEST(OptionsData, PseudoTransientSwapAndRestore) {
  auto block = zeroBlock();
  fillTolerances(*block);
  OptionsData data(nullptr);

  data.restoreTolerances(*block); // nothing saved yet: nothing changes
  EXPECT_EQ(block->reltol, 1.0);

  // The swap saves the solution set and then copies the pseudo-transient set over it. Place 8 is
  // itl4 and place 11 is vntolMax, hence the 108 and 111 below.
  data.usePtaTolerances(*block);
  const double* solution = &block->reltol;
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(solution[i], 100.0 + i) << i;
  EXPECT_EQ(block->itl4, 108.0);
  EXPECT_EQ(block->vntolMax, 111.0);

  data.restoreTolerances(*block);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(solution[i], 1.0 + i) << i;
  EXPECT_EQ(block->ptareltol, 100.0); // the pseudo-transient set is left as it was
}

// The second swap does not save again. The 5e-3 written between the runs is therefore lost, and
// the restore brings back 1.0 from the first swap. The saved state also stays in place after a
// restore.
TEST(OptionsData, EveryRestoreBringsBackTheSetSavedByTheFirstSwap) {
  auto block = zeroBlock();
  fillTolerances(*block);
  OptionsData data(nullptr);
  data.usePtaTolerances(*block);
  data.restoreTolerances(*block);
  block->reltol = 5e-3; // changed between two pseudo-transient runs
  data.usePtaTolerances(*block);
  EXPECT_EQ(block->reltol, 100.0);
  data.restoreTolerances(*block);
  EXPECT_EQ(block->reltol, 1.0);
  EXPECT_TRUE(data.tolerancesSaved());
}

struct ConvCase {
  int conv;
  bool advanced;
  int precision; // -1: left unchanged
  int stage;     // -1: left unchanged
};

// From 2 to 8 the even values turn the advanced iteration on. Precision is 0 up to 2, 1 for 3 and
// 4, and 2 from 5 on, where stage separates 5 and 6 from 7 and 8. Outside 0 to 8 the flag is still
// written, as false, while the other two outputs keep the caller's values.
constexpr ConvCase kConvCases[] = {
    {0, false, 0, 0}, {1, false, 0, 0}, {2, true, 0, 0},  {3, false, 1, 0},   {4, true, 1, 0},   {5, false, 2, 1},
    {6, true, 2, 1},  {7, false, 2, 2}, {8, true, 2, 2},  {9, false, -1, -1}, {-1, false, -1, -1},
};

TEST(ConvOptionDecoding, PrecisionStageAndAdvancedIteration) {
  for (const ConvCase& c : kConvCases) {
    // Starts as the opposite of the expected flag, so a decoder that does not write it fails. The
    // two -1 values show in the same way whether precision and stage were left alone.
    bool advanced = !c.advanced;
    int precision = -1;
    int stage = -1;
    CKTdecodeConvOption(c.conv, &advanced, &precision, &stage);
    EXPECT_EQ(advanced, c.advanced) << c.conv;
    EXPECT_EQ(precision, c.precision) << c.conv;
    EXPECT_EQ(stage, c.stage) << c.conv;
    CKTdecodeConvOption(c.conv, nullptr, nullptr, nullptr); // every output may be absent
  }
}

TEST(OptionsData, JobStartDerivesIncrementalIterationFromConvWhateverWasSet) {
  for (const ConvCase& c : kConvCases) {
    auto block = zeroBlock();
    block->conv = c.conv;
    // Preset to the wrong setting, to show that conv overrules whatever the option held.
    block->enableIncrementalIteration = c.advanced ? 0 : 1;
    OptionsData::deriveJobStartValues(*block);
    EXPECT_EQ(block->enableIncrementalIteration, c.advanced ? 1 : 0) << c.conv;
  }
}

TEST(OptionsData, JobStartDerivesNominalTemperatureAndPseudoTransientTolerances) {
  auto block = zeroBlock();
  block->tnom = 50;
  block->abstol = 1e-12;
  block->vntol = 1e-6;
  block->ptaabstol = 0.0;
  block->ptavntol = 3e-5;
  OptionsData::deriveJobStartValues(*block);
  // 50 + 273.15 = 323.15, compared with a margin because the sum may be rounded.
  EXPECT_NEAR(block->nomTemp, 323.15, 1e-12);
  EXPECT_EQ(block->ptaabstol, 1e-12); // was 0: takes abstol
  EXPECT_EQ(block->ptavntol, 3e-5);   // was set: kept
}

TEST(OptionsData, OnlyPhaseZeroDerivesValues) {
  OptionsData data(nullptr);
  // With null for the other arguments, a phase that went on to derive values would have no circuit
  // to work on. These three must return true without needing one.
  for (int phase : {1, 2, 3})
    EXPECT_TRUE(data.onJobPhase(nullptr, nullptr, phase, nullptr)) << phase;
}

struct PtaConfigCase {
  int config;
  double rampTime;
  double nodeValue;
};

// The ramp time cycles through 0.1, 1 and 10, and the node value changes every three
// configurations: 0, 1e-11, 1e-10, 1e-9, 1e-8. For 8, (8 - 1) / 3 = 2 picks 1e-10 and the
// remainder 1 picks a ramp of 1. The values 0, 16 and -1 lie outside and keep the defaults.
TEST(PtaConfigPresets, ConfigurationsOneToFifteenPresetRampAndNodeValue) {
  const PtaConfigCase cases[] = {
      {0, 0.1, 1e-10},  {1, 0.1, 0},   {2, 1, 0},     {3, 10, 0},     {4, 0.1, 1e-11}, {5, 1, 1e-11},
      {6, 10, 1e-11},   {7, 0.1, 1e-10}, {8, 1, 1e-10}, {9, 10, 1e-10}, {10, 0.1, 1e-9}, {11, 1, 1e-9},
      {12, 10, 1e-9},   {13, 0.1, 1e-8}, {14, 1, 1e-8}, {15, 10, 1e-8}, {16, 0.1, 1e-10}, {-1, 0.1, 1e-10},
  };
  for (const PtaConfigCase& c : cases) {
    auto block = zeroBlock();
    block->ptaRampTime = 0.1; // the defaults
    block->ptaNodeVal = 1e-10;
    block->ptaConfig = c.config;
    applyPtaConfigPreset(*block);
    // Compared exactly, so the presets must be the same doubles as the literals in the table. A
    // value reached by repeated multiplication could differ in its last bit.
    EXPECT_EQ(block->ptaRampTime, c.rampTime) << c.config;
    EXPECT_EQ(block->ptaNodeVal, c.nodeValue) << c.config;
  }
}

} // namespace
