// The statistics, timing and option queries, called by name as a script
// calls them.
#include <algorithm>

#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace statistics_functions_test {

using Texts = std::vector<std::string>;
using StatisticsFunctions = RunFixture;

// A divider with a capacitor and a diode at 50 °C; "devacct" times the loads.
const char* const kDivider = "divider\n"
                             "V1 in 0 10\n"
                             "R1 in mid 1k\n"
                             "R2 mid 0 3k\n"
                             "C1 mid 0 1n\n"
                             "D1 mid 0 dm\n"
                             ".model dm D\n"
                             ".options temp=50 reltol=1e-3 abstol=1e-10 devacct\n"
                             ".op\n";

// With no circuit the queries differ in how they say "nothing": the statistics keep their full
// length as zeros, the thread times are a numeric value with no elements, and the listings give no
// value at all.
TEST_F(StatisticsFunctions, WithoutCircuit) {
  const QueryAnswer stats = callQuery("GetSimulatorStats");
  // Parentheses matter here: they make 39 zeros, while braces would make the two values 39 and 0.
  EXPECT_EQ(stats.reals, std::vector<double>(39, 0.0));
  const QueryAnswer threads = callQuery("GetThreadTimes");
  // An empty vector alone would not tell an empty value from a missing one, so hasValue is checked
  // as well.
  EXPECT_TRUE(threads.hasValue && !threads.isText && threads.reals.empty());
  // No circuit is nothing to list, not an error.
  for (const char* name : {"GetDeviceStats", "GetInstanceLoadTimes", "GetThreadInstances", "GetNonDefaultOptions"}) {
    const QueryAnswer answer = callQuery(name);
    EXPECT_EQ(answer.code, FUNC_OK) << name;
    EXPECT_FALSE(answer.hasValue) << name;
    EXPECT_EQ(answer.messages, "") << name;
  }
}

TEST_F(StatisticsFunctions, RunStatisticsAndLoadAccounting) {
  // The queries below take no handle and answer for the circuit this run leaves current, so a
  // failed run ends the test here.
  ASSERT_EQ(run(requestFor("divider", kDivider)), 0) << messages.text();
  const std::vector<double> stats = callQuery("GetSimulatorStats").reals;
  ASSERT_EQ(stats.size(), 39u);
  // The names include ground and the branch currents of voltage sources, so this is more than the
  // count of the netlist's own nodes.
  EXPECT_EQ(stats[4], static_cast<double>(callQuery("GetNodeNames").texts.size())) << "one equation per node number";
  EXPECT_GE(stats[5], 2.0) << "total Newton iterations";
  // 50 °C from the options line plus 273.15 gives 323.15. The netlist sets no nominal temperature,
  // so the next slot holds the default 27 °C, which is 300.15.
  EXPECT_NEAR(stats[23], 323.15, 1e-9) << "operating temperature in kelvin";
  EXPECT_NEAR(stats[24], 300.15, 1e-9) << "nominal temperature";
  EXPECT_EQ(stats[20], 0.0);
  EXPECT_EQ(stats[37], 0.0);
  EXPECT_EQ(stats[38], 0.0);

  // One line per device type with instances, in device-type order.
  const Texts devices = callQuery("GetDeviceStats").texts;
  // The loop indexes four entries, so a shorter list must stop the test first. R1 and R2 share the
  // resistor line, hence its count of 2.
  ASSERT_EQ(devices.size(), 4u);
  const char* types[] = {"CAP2 Tload=", "Diode Tload=", "Resistor Tload=", "Vsource Tload="};
  const char* counts[] = {" Count=1 ", " Count=1 ", " Count=2 ", " Count=1 "};
  for (std::size_t i = 0; i < 4; ++i) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The load time after it varies from run to run and is left unchecked.
    EXPECT_EQ(devices[i].rfind(types[i], 0), 0u) << devices[i];
    // The spaces on both sides keep " Count=1 " from matching a count such as 10.
    EXPECT_NE(devices[i].find(counts[i]), std::string::npos) << devices[i];
    EXPECT_NE(devices[i].find(" ByteCount="), std::string::npos) << devices[i];
  }

  // Instances loaded one by one (the linear ones are loaded in a batch).
  const Texts loads = callQuery("GetInstanceLoadTimes").texts;
  // Only D1 and V1 appear; R1, R2 and C1 belong to the batch. The text after the second semicolon
  // is not compared.
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].rfind("Diode;D1;", 0), 0u) << loads[0];
  EXPECT_EQ(loads[1].rfind("Vsource;V1;", 0), 0u) << loads[1];
  EXPECT_EQ(callQuery("GetThreadInstances").texts, (Texts{"D1;0", "V1;0"}));
  const QueryAnswer threads = callQuery("GetThreadTimes");
  ASSERT_EQ(threads.reals.size(), 1u);
  EXPECT_GT(threads.reals[0], 0.0) << "timed under devacct";

  // Options set to their defaults are not changed options.
  const Texts changed = callQuery("GetNonDefaultOptions").texts;
  const auto has = [&](const char* name) { return std::find(changed.begin(), changed.end(), name) != changed.end(); };
  EXPECT_TRUE(has("abstol"));
  EXPECT_TRUE(has("devacct"));
  // The netlist does set reltol, but 1e-3 equals the default of 1m, so an option counts as changed
  // by its value and not by being mentioned.
  EXPECT_FALSE(has("reltol"));
}

TEST_F(StatisticsFunctions, OptionInfo) {
  const struct {
    std::vector<ScriptValue> args;
    FUNC_ERROR code;
    // Names match in any case and come back in the option's own spelling. An empty answer here
    // means no value is expected: an unknown name or an empty text list is still FUNC_OK, while a
    // missing, numeric or extra argument fails.
    Texts answer;
  } cases[] = {
      {{texts({"RELTOL"})}, FUNC_OK, {"reltol", "REAL", "1m"}},
      {{texts({"itl1"})}, FUNC_OK, {"itl1", "INTEGER", "100"}},
      {{texts({"dcopsequence"})}, FUNC_OK, {"dcopSequence", "STRING", "default"}},
      {{texts({"devacct"})}, FUNC_OK, {"devacct", "BOOL", "FALSE"}},
      // A flag whose default is set reports it.
      {{texts({"EVAabortonerror"})}, FUNC_OK, {"EVAabortonerror", "BOOL", "TRUE"}},
      {{texts({"nosuch"})}, FUNC_OK, {}},
      {{texts({})}, FUNC_OK, {}},
      {{}, FUNC_FAILED, {}},
      {{reals({1})}, FUNC_FAILED, {}},
      {{texts({"reltol"}), texts({"x"})}, FUNC_FAILED, {}},
  };
  for (const auto& c : cases) {
    const QueryAnswer answer = callQuery("GetSimulatorOptionInfo", c.args);
    EXPECT_EQ(answer.code, c.code) << answer.messages;
    EXPECT_EQ(answer.hasValue, !c.answer.empty());
    EXPECT_EQ(answer.texts, c.answer);
  }
}

TEST_F(StatisticsFunctions, OptionListings) {
  const Texts names = callQuery("GetSimulatorOptions").texts;
  // Keywords match in any case and the last known one decides: "default", "TYPE" lists types,
  // while "type", "Default", "other" lists defaults because "other" is ignored.
  const Texts types = callQuery("GetSimulatorOptions", {texts({"default", "TYPE"})}).texts;
  const Texts defaults = callQuery("GetSimulatorOptions", {texts({"type", "Default", "other"})}).texts;
  ASSERT_GT(names.size(), 100u);
  // Equal lengths are required because an index found in the names is used in the other two lists
  // below.
  ASSERT_EQ(types.size(), names.size());
  ASSERT_EQ(defaults.size(), names.size());
  EXPECT_EQ(callQuery("GetSimulatorOptions", {texts({"unknown"})}).texts, names);
  // The three listings run alike, option by option.
  const struct {
    const char* name;
    const char* type;
    // The listings write values differently from GetSimulatorOptionInfo: 0.001 instead of 1m, and
    // lower-case type and flag words.
    const char* value;
  } rows[] = {{"reltol", "real", "0.001"}, {"itl1", "integer", "100"}, {"devacct", "boolean", "false"},
              {"dcopSequence", "string", "default"}};
  for (const auto& row : rows) {
    const auto at = std::find(names.begin(), names.end(), row.name);
    ASSERT_NE(at, names.end()) << row.name;
    const std::size_t i = static_cast<std::size_t>(at - names.begin());
    EXPECT_EQ(types[i], row.type) << row.name;
    EXPECT_EQ(defaults[i], row.value) << row.name;
  }
  // Unlisted options only on request; hidden ones never.
  const Texts all = callQuery("GetSimulatorOptions", {texts({"includeUndocumented"})}).texts;
  EXPECT_GT(all.size(), names.size());
  // GetSimulatorOptionInfo describes this option when asked by name, yet the plain listing leaves
  // it out.
  EXPECT_EQ(std::find(names.begin(), names.end(), "EVAabortonerror"), names.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "EVAabortonerror"), all.end());
  EXPECT_EQ(callQuery("GetSimulatorOptions", {reals({1})}).code, FUNC_FAILED);
  EXPECT_EQ(callQuery("GetSimulatorStats", {texts({"x"})}).code, FUNC_FAILED);
}

} // namespace statistics_functions_test
