// The convergence and event diagnostics, called by name as a script calls
// them, on a diode behind 1 MΩ from 100 V whose operating point is given too
// few iterations (and no stepping) to converge.
#include <cstdlib>
#include <regex>

#include "runcontrol/OscillationPattern.h"
#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace convergence_functions_test {

using Texts = std::vector<std::string>;

class ConvergenceFunctions : public RunFixture {
protected:
  void runFailing(int iterations, const std::string& moreOptions = "") {
    ASSERT_NE(run(requestFor("fail", "diode behind a megohm\n"
                                     "V1 in 0 100\n"
                                     "R1 in a 1meg\n"
                                     "D1 a 0 dmod\n"
                                     ".model dmod D is=1e-14\n"
                                     ".options itl1=" +
                                         std::to_string(iterations) +
                                         " dcopSequence=none advConvReport" + moreOptions + "\n"
                                         ".op\n")),
              0);
  }
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find(';', start)) != std::string::npos; start = bar + 1)
    out.push_back(line.substr(start, bar - start));
  out.push_back(line.substr(start));
  return out;
}

// Before any netlist: no result from the queries, an empty list of names.
TEST_F(ConvergenceFunctions, WithoutCircuit) {
  for (const char* name : {"GetSimulatorEvents", "GetConvergenceInfo"})
    EXPECT_FALSE(callQuery(name).hasValue) << name;
  EXPECT_FALSE(callQuery("GetFailedNodesFromIterNum", {reals({1})}).hasValue);
  EXPECT_FALSE(callQuery("GetNodeConvergenceInfo", {texts({"a"})}).hasValue);
  EXPECT_FALSE(callQuery("GetNonConvergedNodes", {reals({0})}).hasValue);
  EXPECT_FALSE(callQuery("TestNodeConverged", {texts({"a"}), reals({0})}).hasValue);
  for (const char* name : {"GetConvergenceNodeNames", "GetConvergenceDevNames"}) {
    const QueryAnswer answer = callQuery(name);
    EXPECT_TRUE(answer.hasValue && answer.isText && answer.texts.empty()) << name;
  }
}

// Wrong counts and kinds are the registry's errors; names that match nothing
// give no result and no message.
TEST_F(ConvergenceFunctions, BadArguments) {
  runFailing(8);
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    bool refused;
  } cases[] = {
      {"GetSimulatorEvents", {reals({1})}, true},
      {"GetFailedNodesFromIterNum", {}, true},
      {"GetFailedNodesFromIterNum", {texts({"3"})}, true},
      {"GetNodeConvergenceInfo", {reals({1})}, true},
      {"GetNodeConvergenceInfo", {texts({"a"}), texts({"1"})}, true},
      {"GetNodeConvergenceInfo", {texts({"a"}), reals({0}), reals({1}), reals({2})}, true},
      {"TestNodeConverged", {texts({"a"})}, true},
      {"GetNonConvergedNodes", {texts({"1e-6"})}, true},
      {"GetNodeConvergenceInfo", {texts({"nosuch"})}, false},
      {"GetInstanceConvergenceInfo", {texts({"Dnone"})}, false},
      {"GetInstanceConvergenceInfo", {texts({"D1#nosuch"})}, false},
      {"GetNodeConvergenceInfo", {texts({})}, false},
      {"GetFailedNodesFromIterNum", {reals({999})}, false},
      {"GetFailedNodesFromIterNum", {reals({})}, false},
      {"TestNodeConverged", {texts({"nosuch"}), reals({0})}, false},
  };
  for (const auto& c : cases) {
    const QueryAnswer answer = callQuery(c.name, c.args);
    EXPECT_EQ(answer.code, c.refused ? FUNC_FAILED : FUNC_OK) << c.name;
    EXPECT_EQ(answer.messages.empty(), !c.refused) << c.name << ": " << answer.messages;
    EXPECT_FALSE(answer.hasValue) << c.name;
  }
}

// The event log oldest first: kind, analysis, stage, time, step, elapsed,
// iteration count, text.
TEST_F(ConvergenceFunctions, EventLog) {
  runFailing(8);
  const QueryAnswer events = callQuery("GetSimulatorEvents");
  ASSERT_EQ(events.texts.size(), 3u);
  const std::regex number("[0-9.e+-]+[a-zA-Z]?");
  const char* kinds[] = {"Job started", "Operating point failed", "Job failed"};
  const char* iterations[] = {"0", "8", "8"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Texts f = fields(events.texts[i]);
    ASSERT_EQ(f.size(), 9u) << events.texts[i];
    EXPECT_EQ(f[0], kinds[i]);
    EXPECT_EQ(f[1], "Op");
    EXPECT_EQ(f[2], "none");
    EXPECT_EQ(f[3], "0");
    EXPECT_EQ(f[4], "0");
    EXPECT_TRUE(std::regex_match(f[5], number)) << f[5];
    EXPECT_EQ(f[6], iterations[i]);
    EXPECT_EQ(f[7], "");
    EXPECT_EQ(f[8], "");
  }
  EXPECT_EQ(fields(events.texts[0])[5], "0") << "the job start is the zero of the elapsed time";
}

// Full event reporting adds the kinds logged only then: here the failed
// last iteration (3) before the operating point fails.
TEST_F(ConvergenceFunctions, FullEventReport) {
  runFailing(3, " fullEventReport");
  Texts kinds;
  std::string failedIteration;
  for (const std::string& line : callQuery("GetSimulatorEvents").texts) {
    kinds.push_back(fields(line)[0]);
    if (kinds.back() == "Iteration failed")
      failedIteration = fields(line)[6];
  }
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds.front(), "Job started");
  EXPECT_EQ(Texts(kinds.end() - 3, kinds.end()), (Texts{"Iteration failed", "Operating point failed", "Job failed"}));
  EXPECT_EQ(failedIteration, "3");
}

// The failure records after the header, the last visited first: the device,
// then the node (which converged in the last iteration of 8 and so has no
// record; with 3 iterations it has one).
TEST_F(ConvergenceFunctions, ConvergenceReport) {
  runFailing(3);
  const QueryAnswer report = callQuery("GetConvergenceInfo");
  ASSERT_EQ(report.texts.size(), 3u);
  EXPECT_EQ(report.texts[0], "type;name;count;time (first step);required tol;actual tol;absolute val;time (cut back "
                             "step);required tol; actual tol;absolute val;final?;top analysis;current analysis;op "
                             "mode;numeric/conv");
  const Texts device = fields(report.texts[1]);
  const Texts node = fields(report.texts[2]);
  ASSERT_EQ(node.size(), 16u);
  EXPECT_EQ(Texts(device.begin(), device.begin() + 3), (Texts{"dev", "D1", "1"}));
  EXPECT_EQ(Texts(node.begin(), node.begin() + 3), (Texts{"node", "a", "1"}));
  // Required tolerance reltol * |value| + vntol beside the change actually made.
  EXPECT_NEAR(std::atof(node[4].c_str()), 1e-3 * std::atof(node[6].c_str()) + 1e-6, 1e-3 * 1e-6);
  EXPECT_GT(std::atof(node[5].c_str()), std::atof(node[4].c_str()));
  EXPECT_EQ(Texts(node.begin() + 11, node.end()), (Texts{"final", "Op", "Op", "JI2", "conv"}));
  EXPECT_EQ(callQuery("GetFailedNodesFromIterNum", {reals({3.7})}).texts, (Texts{"a", "D1 (Device)"}));
}

// The history of node "a": one line per tested iteration; diff is the change
// of newval and tol is reltol times the larger of the two values plus vntol.
TEST_F(ConvergenceFunctions, NodeHistory) {
  runFailing(8);
  const QueryAnswer all = callQuery("GetNodeConvergenceInfo", {texts({"A"})});
  ASSERT_EQ(all.texts.size(), 8u) << "header and iterations 2 to 8";
  EXPECT_EQ(all.texts[0], "diff;newval;tol;time;delta;iternum;iterationstate;");
  const QueryAnswer newval = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals({}), reals({1})});
  const QueryAnswer diff = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals({}), reals({0})});
  const QueryAnswer tol = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals({}), reals({2})});
  ASSERT_EQ(newval.reals.size(), 7u);
  for (std::size_t k = 1; k < 7; ++k) {
    EXPECT_NEAR(diff.reals[k], newval.reals[k] - newval.reals[k - 1], 1e-12);
    EXPECT_NEAR(tol.reals[k], 1e-3 * std::max(newval.reals[k], newval.reals[k - 1]) + 1e-6, 1e-12);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    const Texts f = fields(all.texts[k]);
    ASSERT_EQ(f.size(), 7u);
    EXPECT_NEAR(std::atof(f[1].c_str()), newval.reals[k - 1], 1e-5 * newval.reals[k - 1]);
    EXPECT_EQ(f[3], "0");
    EXPECT_EQ(f[5], std::to_string(k + 1));
    EXPECT_EQ(f[6], "failed") << "the iteration as a whole failed";
  }
  const struct {
    std::vector<double> range;
    double column;
    std::vector<double> expected; // iteration numbers; empty for no result
  } cases[] = {
      {{-5, 3}, 5, {2, 3, 4}},
      {{2}, 5, {4, 5, 6, 7, 8}},
      {{2.9, 2.9}, 5, {4, 5}},
      {{6, 4}, 5, {8}},
      {{7, 4}, 5, {}},
      {{8, 4}, 5, {}},
      {{0, 0}, 5, {}},
      {{0, 2}, 6, {0, 0}},
      {{0, 2}, 7, {0, 0}},
      {{0, 2}, -1, {0, 0}},
  };
  for (const auto& c : cases) {
    const QueryAnswer answer = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals(c.range), reals({c.column})});
    EXPECT_EQ(answer.hasValue, !c.expected.empty()) << c.range[0];
    EXPECT_EQ(answer.reals, c.expected) << c.range[0] << " column " << c.column;
    const QueryAnswer lines = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals(c.range)});
    EXPECT_EQ(lines.texts.size(), c.expected.empty() ? 0u : c.expected.size() + 1) << c.range[0];
  }
  // The device's own node is its first tracked node.
  const QueryAnswer device = callQuery("GetInstanceConvergenceInfo", {texts({"D1"}), reals({}), reals({6})});
  EXPECT_EQ(device.reals.size(), 7u);
}

// What is still moving: listed when it failed its last test or when the last
// `count` values spread wider than reltol * |value| + abstol.
TEST_F(ConvergenceFunctions, NonConvergedItems) {
  runFailing(8);
  const QueryAnswer newval = callQuery("GetNodeConvergenceInfo", {texts({"a"}), reals({}), reals({1})});
  ASSERT_EQ(newval.reals.size(), 7u);
  const auto listed = [](std::vector<double> tolerances) {
    return callQuery("GetNonConvergedNodes", {reals(std::move(tolerances))}).texts;
  };
  // Node "a" passed its last test and its last two values agree within
  // 1e-3 * 0.5954 + 0; over three values they do not.
  const Texts two = listed({0});
  ASSERT_EQ(two.size(), 1u);
  const Texts device = fields(two[0]);
  ASSERT_EQ(device.size(), 6u);
  EXPECT_EQ(Texts(device.begin(), device.begin() + 5), (Texts{"D1", "dev", "2", "conv", "UNKNOWN"}));
  EXPECT_EQ(listed({0, 1e-3}), two);
  EXPECT_EQ(listed({0, 1e-3, 2}), two);
  const Texts three = listed({0, 1e-3, 3});
  ASSERT_EQ(three.size(), 2u);
  const Texts a = fields(three[0]);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(Texts(a.begin(), a.begin() + 5), (Texts{"a", "node", "1", "conv", "UNKNOWN"}));
  const double spread = newval.reals[4] - newval.reals[6];
  EXPECT_NEAR(std::atof(a[5].c_str()) * 1e-3, spread, 1e-8) << a[5] << " in milli";
  // More values asked for than the point has: only failed items, unclassified.
  EXPECT_EQ(listed({0, 1e-3, 50}), (Texts{"D1;dev;2;conv"}));
  // A wide relative tolerance lets "a" pass; the failed device stays.
  EXPECT_EQ(listed({0, 1, 3}).size(), 1u);

  EXPECT_EQ(callQuery("TestNodeConverged", {texts({"a"}), reals({0})}).reals, std::vector<double>{1});
  EXPECT_EQ(callQuery("TestNodeConverged", {texts({"a"}), reals({0, 1e-3, 3})}).reals, std::vector<double>{0});
  EXPECT_EQ(callQuery("TestNodeConverged", {texts({"in"}), reals({0, 1e-3, 5})}).reals, std::vector<double>{1});
  // Equal values do not pass a zero tolerance: the spread must lie below it.
  EXPECT_EQ(callQuery("TestNodeConverged", {texts({"in"}), reals({0, 0, 5})}).reals, std::vector<double>{0});
  EXPECT_EQ(callQuery("GetConvergenceNodeNames").texts, (Texts{"0", "in", "a", "V1#p"}));
  EXPECT_EQ(callQuery("GetConvergenceDevNames").texts, (Texts{"D1"}));
}

// A node that failed in the last recorded iteration has not converged,
// whatever its values say.
TEST_F(ConvergenceFunctions, LastIterationFailureDecides) {
  runFailing(3);
  EXPECT_EQ(callQuery("TestNodeConverged", {texts({"A"}), reals({1e3, 1})}).reals, std::vector<double>{0});
  // Two points at the last time: one before the last, too few to compare.
  const QueryAnswer in = callQuery("TestNodeConverged", {texts({"in"}), reals({0})});
  EXPECT_EQ(in.code, FUNC_OK);
  EXPECT_FALSE(in.hasValue);
}

TEST(OscillationPattern, Classes) {
  const auto repeat = [](std::vector<double> cycle, std::size_t n) {
    std::vector<double> out;
    for (std::size_t k = 0; k < n; ++k)
      out.push_back(cycle[k % cycle.size()]);
    return out;
  };
  std::vector<double> jump(12, 0.7);
  jump.back() = 0.9;
  // Only the last 12 values count.
  std::vector<double> leading{9.0, -4.0, 3.0};
  for (double x : repeat({1.0, 1.5}, 12))
    leading.push_back(x);
  const struct {
    std::vector<double> values;
    const char* pattern;
  } cases[] = {
      {repeat({1.0, 1.5}, 11), "UNKNOWN"},
      {repeat({1.0, 1.5}, 12), "2"},
      {leading, "2"},
      {repeat({1.0, 2.0, 4.0}, 12), "3"},
      {repeat({0.0, 1.0, 0.0, -1.0}, 12), "4"},
      {repeat({1.0, 2.0, 3.0, 3.0, 2.0, 1.0}, 12), "6"},
      {std::vector<double>(12, 0.7), "UNKNOWN"},
      {jump, "RANDOM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classifyOscillation(c.values), c.pattern) << c.values.size() << " values from " << c.values[0];
}

} // namespace convergence_functions_test
