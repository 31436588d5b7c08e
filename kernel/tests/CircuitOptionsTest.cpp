// A circuit's option values: the defaults of a new circuit, the force rule of
// ".optforce", reading by name through the host services, the changed-options
// list, the pseudo-transient swap and the values derived when a job starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/CktLocalData.h"
#include "kernel/OptionRegistry.h"
#include "kernel/OptionTable.h"
#include "kernel/SimErrorCode.h"

namespace {

// Checks how option values are stored in a circuit, guarded by force marks, read back by name and
// compared with their defaults. Each test gets a fresh circuit; the set helpers look up an
// option's definition in the registry and pass it to CKTsetOption with one filled payload member,
// and block() shows what was stored. The helpers all work on the circuit member, so a test that
// needs another circuit has to swap it in there. Device models read the same values through the
// devif functions.
class CircuitOptions : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(CKTcreateCircuit(&circuit, nullptr, YString("options"), nullptr, 0), 0); }
  void TearDown() override { CKTdeleteCircuit(circuit); }

  // An unknown name fails the test with the name in the message, but does not stop it; the caller
  // then gets the zeroed record.
  IFparamInfo definition(const char* name) {
    IFparamInfo info{};
    EXPECT_TRUE(OptionRegistry::instance().find(YString(name), info)) << name;
    return info;
  }
  // Only the real member is filled, so the caller must pick the helper that fits the option's
  // kind; the same holds for setInt and setText.
  int setReal(const char* name, double v, bool force = false) {
    IFparamValue value;
    value.payload.real = v;
    return CKTsetOption(circuit, definition(name), value, force);
  }
  int setInt(const char* name, int v, bool force = false) {
    IFparamValue value;
    value.payload.integer = v;
    return CKTsetOption(circuit, definition(name), value, force);
  }
  int setText(const char* name, const char* v, bool force = false) {
    IFparamValue value;
    value.payload.text = v;
    return CKTsetOption(circuit, definition(name), value, force);
  }
  std::vector<std::string> changed() {
    YList<YString> out;
    CKTlistChangedOptions(circuit, out);
    std::vector<std::string> names;
    for (const YString& name : out)
      names.push_back(name.str());
    // Sorted so that the tests compare which options changed and not the order in which they are
    // listed.
    std::sort(names.begin(), names.end());
    return names;
  }
  OptionBlock& block() { return *circuit->optionValues; }

  Circuit* circuit = nullptr;
};

TEST_F(CircuitOptions, ANewCircuitHoldsEveryDefault) {
  // Table rows give each value's place as a byte offset into the block, so one loop can check
  // every option without naming the fields.
  const std::byte* base = reinterpret_cast<const std::byte*>(circuit->optionBlock);
  for (const OptionTableRow& row : kSimulatorOptions) {
    SCOPED_TRACE(row.name);
    const std::byte* at = base + row.blockOffset;
    if (row.kind == OptionKind::Real) {
      double value;
      // Copying the bytes reads the value without a cast to a typed pointer; the type must fit the
      // row's kind.
      std::memcpy(&value, at, sizeof value);
      EXPECT_EQ(value, row.realDefault);
    } else if (row.kind == OptionKind::Text) {
      const char* value;
      std::memcpy(&value, at, sizeof value);
      // A null default differs from an empty text: opInfoFile starts as a null pointer, wireTable
      // as "".
      if (row.textDefault)
        EXPECT_STREQ(value, row.textDefault);
      else
        EXPECT_EQ(value, nullptr);
    } else {
      std::int32_t value;
      std::memcpy(&value, at, sizeof value);
      EXPECT_EQ(value, row.intDefault);
    }
  }
  EXPECT_EQ(block().gmin, 1e-12);
  // The value is kept twice, in the block and in the circuit, and both copies must agree.
  EXPECT_EQ(circuit->gmin, 1e-12);
  EXPECT_EQ(block().nomTemp, 300.15);
  EXPECT_EQ(block().itl1, 100);
  EXPECT_STREQ(block().method, "trap");
  EXPECT_EQ(block().opInfoFile, nullptr);
  EXPECT_STREQ(block().wireTable, "");
  EXPECT_EQ(*circuit->reltol, 0.001);
}

TEST_F(CircuitOptions, ANewCircuitHasNoChangedOptions) {
  EXPECT_EQ(changed(), std::vector<std::string>{});
}

// One set of reltol, with the result code and the stored value expected right after it.
struct ForceStep {
  bool force;
  double value;
  int expectedResult;
  double expectedReltol;
};
struct ForceSequence {
  const char* what;
  std::vector<ForceStep> steps;
};

TEST_F(CircuitOptions, TheFirstForcedSetWinsAndASecondForcedSetIsRefused) {
  // First sequence traced: the forced 1e-4 is stored, the plain 1e-2 is accepted with 0 but has no
  // effect, and the second forced set returns E_OPTIONFORCED. The value stays 1e-4 throughout.
  const ForceSequence sequences[] = {
      {"optforce, options, optforce",
       {{true, 1e-4, 0, 1e-4}, {false, 1e-2, 0, 1e-4}, {true, 1e-5, E_OPTIONFORCED, 1e-4}}},
      {"options, optforce, options",
       {{false, 1e-2, 0, 1e-2}, {true, 1e-4, 0, 1e-4}, {false, 1e-3, 0, 1e-4}}},
      {"options twice", {{false, 1e-2, 0, 1e-2}, {false, 1e-5, 0, 1e-5}}},
  };
  for (const ForceSequence& sequence : sequences) {
    Circuit* own = nullptr;
    // A force mark stays with its circuit, so each sequence needs a new one.
    ASSERT_EQ(CKTcreateCircuit(&own, nullptr, YString("force"), nullptr, 0), 0);
    // Puts the new circuit where setReal and block() look for it. The swap after the steps must
    // undo this, so that the right circuit is deleted here and TearDown gets its own back.
    std::swap(own, circuit);
    for (const ForceStep& step : sequence.steps) {
      EXPECT_EQ(setReal("reltol", step.value, step.force), step.expectedResult) << sequence.what;
      EXPECT_EQ(block().reltol, step.expectedReltol) << sequence.what;
    }
    std::swap(own, circuit);
    CKTdeleteCircuit(own);
  }
}

TEST_F(CircuitOptions, ForcingOneNameForcesTheValueItShares) {
  // width and co are two names for one value, and the force mark belongs to the value. A forced
  // set of co is therefore refused, and a plain one returns 0 but leaves 132.
  EXPECT_EQ(setInt("width", 132, true), 0);
  EXPECT_EQ(setInt("CO", 100, true), E_OPTIONFORCED);
  EXPECT_EQ(setInt("co", 100), 0);
  EXPECT_EQ(block().width, 132);
}

TEST_F(CircuitOptions, GminIsStoredInTheBlockAndInTheCircuit) {
  EXPECT_EQ(setReal("GMIN", 1e-9), 0);
  EXPECT_EQ(block().gmin, 1e-9);
  EXPECT_EQ(circuit->gmin, 1e-9);
}

TEST_F(CircuitOptions, AskOnlyClassicOptionsStoreNothing) {
  // The set reports success although nothing is stored; the check on gmin shows that the similar
  // name does not reach that option.
  EXPECT_EQ(setReal("diaggmin", 5.0), 0);
  EXPECT_EQ(block().gmin, 1e-12);
}

struct GetOptionCase {
  const char* name;
  int result;
  double value;
};

TEST_F(CircuitOptions, DeviceModelsReadOptionsByName) {
  const GetOptionCase cases[] = {
      {"RELTOL", 0, 0.001}, {"itl1", 0, 100},    {"noraw", 0, 0},   {"gmin", 0, 1e-12},
      {"method", E_BADPARM, 0.0}, {"noSuchOption", E_BADPARM, 0.0}, {"", E_BADPARM, 0.0},
  };
  for (const GetOptionCase& c : cases) {
    // A start value no option here has. It shows that a failed lookup writes 0.0 instead of
    // leaving the output alone.
    double value = -99.0;
    EXPECT_EQ(devif_GetOption(circuit, c.name, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(CircuitOptions, HostServicesWithoutACircuitOrOutputFailCleanly) {
  double value = -99.0;
  EXPECT_EQ(devif_GetOption(nullptr, "reltol", &value), E_BADPARM);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(devif_GetOption(circuit, "reltol", nullptr), E_BADPARM);
  const char* text = "untouched";
  // The result codes run the other way from devif_GetOption: here 0 means not delivered and 1
  // means found, while there 0 is success.
  EXPECT_EQ(devif_GetStringOption(nullptr, "method", &text), 0);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(devif_GetStringOption(circuit, "method", nullptr), 0);
}

TEST_F(CircuitOptions, DeviceModelsReadTextOptionsByName) {
  const char* text = "untouched";
  EXPECT_EQ(devif_GetStringOption(circuit, "WireTable", &text), 1);
  EXPECT_STREQ(text, "");
  // Found, yet the text is null because the option has no value. Callers must check the pointer
  // even when the result is 1.
  EXPECT_EQ(devif_GetStringOption(circuit, "opInfoFile", &text), 1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(devif_GetStringOption(circuit, "METHOD", &text), 1);
  EXPECT_STREQ(text, "trap");
  text = "untouched";
  // Both failures return 0 but treat the output differently: a known option that is not a text
  // sets it to null, an unknown name leaves it as it was.
  EXPECT_EQ(devif_GetStringOption(circuit, "reltol", &text), 0);
  EXPECT_EQ(text, nullptr);
  text = "untouched";
  EXPECT_EQ(devif_GetStringOption(circuit, "noSuchOption", &text), 0);
  EXPECT_STREQ(text, "untouched");
}

TEST_F(CircuitOptions, ChangedOptionsListsEachSharedValueOnceUnderItsFirstName) {
  // Each is set by its second name but listed by its first: co appears as width and timeStats as
  // acct.
  setInt("co", 132);
  setInt("timeStats", 1);
  EXPECT_EQ(changed(), (std::vector<std::string>{"acct", "width"}));
}

TEST_F(CircuitOptions, ChangedOptionsComparesTextIgnoringCaseAndRealsIncludingNaN) {
  setText("method", "TRAP");          // same text in other case: unchanged
  setText("expandFile", "expand.out"); // no default, now a text: changed
  // NaN is unequal to every number and makes each ordered comparison false, so a check like
  // "difference greater than a limit" would miss this change.
  setReal("abstol", std::numeric_limits<double>::quiet_NaN());
  setInt("itl2", 51);
  setInt("noraw", 1);
  setReal("gmin", 1e-10);
  EXPECT_EQ(changed(), (std::vector<std::string>{"abstol", "expandFile", "gmin", "itl2", "noraw"}));
}

TEST_F(CircuitOptions, ClassicOptionsAreAnsweredByTheCircuitAndItsStatistics) {
  // These values come from the statistics and not from the option block, so they are placed there
  // directly without a set call.
  circuit->statistics->currentPointIterations = 7;
  circuit->statistics->totalIterations = 12;
  circuit->statistics->diagGminValue = 1e-9;
  const GetOptionCase cases[] = {{"iteration", 0, 7}, {"Global_Iteration", 0, 12}, {"diaggmin", 0, 1e-9}};
  for (const GetOptionCase& c : cases) {
    double value = -99.0;
    EXPECT_EQ(devif_GetOption(circuit, c.name, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  // Running counters count as changed options too, once they differ from their defaults.
  EXPECT_EQ(changed(), (std::vector<std::string>{"diaggmin", "global_iteration", "iteration"}));
}

TEST_F(CircuitOptions, ChangedOptionsAddsAtTheHeadOfTheCallersList) {
  setInt("itl2", 51);
  YList<YString> out;
  // This entry stands for what a caller already has; it must survive, with the new name placed in
  // front of it.
  out.add(YString("from the netlist"));
  CKTgetChangedOptions(circuit, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.first().str(), "itl2");
}

TEST_F(CircuitOptions, PseudoTransientRunsRestoreTheToleranceSetOfTheFirstSwap) {
  setReal("reltol", 2e-3);
  setReal("ptareltol", 5e-2);
  // While the swap is active, reltol reads as the pseudo-transient value 5e-2 and itl4 as 40; the
  // restore brings back 2e-3 and 10.
  CKTusePtaTolerances(circuit);
  EXPECT_EQ(*circuit->reltol, 5e-2);
  EXPECT_EQ(block().itl4, 40.0);
  CKTrestoreTolerances(circuit);
  EXPECT_EQ(*circuit->reltol, 2e-3);
  EXPECT_EQ(block().itl4, 10.0);

  // The normal set was saved at the first swap and is not saved again. The 4e-3 is therefore lost,
  // and the second restore gives 2e-3.
  setReal("reltol", 4e-3); // changed between two pseudo-transient runs
  CKTusePtaTolerances(circuit);
  CKTrestoreTolerances(circuit);
  EXPECT_EQ(*circuit->reltol, 2e-3);
}

TEST_F(CircuitOptions, PtaConfigPresetsThroughTheCircuit) {
  // Setting the option only stores the preset's number; the values that belong to it are written
  // by the call below.
  setInt("ptaConfig", 14);
  CKTapplyPtaConfig(circuit);
  EXPECT_EQ(block().ptaRampTime, 1.0);
  EXPECT_EQ(block().ptaNodeVal, 1e-8);
}

TEST_F(CircuitOptions, AJobStartDerivesNominalTemperatureAndIncrementalIteration) {
  // tnom is given in degrees Celsius and nomTemp is kept in kelvin: 50 + 273.15 = 323.15.
  setReal("tnom", 50);
  setInt("conv", 4);
  // With conv at 4 this explicit 0 does not last: after the job start, incremental iteration reads
  // 1.
  setInt("enableIncrementalIteration", 0);
  EXPECT_TRUE(runLocalDataPhase(circuit, nullptr, 0, nullptr));
  EXPECT_NEAR(block().nomTemp, 323.15, 1e-12);
  EXPECT_EQ(*circuit->incrementalIteration, 1);
  EXPECT_EQ(block().ptaabstol, 1e-12);
  EXPECT_EQ(block().ptavntol, 1e-6);
}

} // namespace
