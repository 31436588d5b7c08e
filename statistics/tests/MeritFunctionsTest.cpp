// Merit functions: their evaluation over a run's stored results with every
// message, the directions that worst-case steps take from them, and the
// label of a worst-case step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/job/RunContext.h"
#include "statistics/RandomVarTable.h"
#include "statistics/StoredResultEvaluation.h"
#include "testsupport/CircuitWithDevices.h"

namespace merit_functions_test {

// What the stored results give for each expression text; a text not listed
// gives nothing, with its cause when `causes` lists one. The texts asked for
// and their link names are recorded.
std::map<std::string, std::vector<double>> answers;
std::map<std::string, std::string> causes;
std::vector<std::string> asked;

void answer(const YString& expression, const YString& group, int mode, std::vector<double>& values,
            const YString& linkName, YString& message) {
  asked.push_back(expression.str() + " in " + group.str() + (mode == 0 ? "" : " finally") + " @" + linkName.str());
  const auto found = answers.find(expression.str());
  if (found != answers.end() && !found->second.empty()) {
    values = found->second;
    // A message beside values is not reported.
    message = YString("ignored");
  } else if (const auto cause = causes.find(expression.str()); cause != causes.end()) {
    message = YString(cause->second);
  }
}

// Collects the errors reported.
class Errors : public MessageHandler {
public:
  void emit(Kind kind, const std::string& text) override {
    if (kind == Error)
      texts.push_back(text);
  }
  std::vector<std::string> texts;
};

// A table of three steps, cases 1 to 3: nominal and the variables a and b.
class MeritFunctions : public ::testing::Test {
protected:
  MeritFunctions() : table(nullptr) {
    table.resetToNominal();
    RandomKeyTable keys(kRandomKeyTableBuckets);
    for (const char* name : {"PDF:gauss/a", "PDF:gauss/b"}) {
      RandomVarEntry entry;
      entry.name = name;
      entry.uses = YRef<ToleranceUseList>::make();
      keys.add(YString(name), std::move(entry));
    }
    table.setVariables(keys);
    answers.clear();
    causes.clear();
    asked.clear();
    context.sourceName = "<console>";
  }

  bool evaluate(const char* group, const char* id, bool worstCase, bool direct, int expected = 3) {
    return table.evaluateMeritFunctions(YString(group), YString(id), &context, expected,
                                        YRef<MessageHandler>::unowned(&errors), worstCase, direct);
  }

  std::vector<std::pair<double, int>> results(std::size_t index) const {
    std::vector<std::pair<double, int>> out;
    const MeritFunctionDef& entry = table.meritFunctions()[index];
    if (entry.results)
      for (const MeritResult& r : *entry.results)
        out.emplace_back(r.value, r.caseNumber);
    return out;
  }

  StoredResultEvaluatorRegistration registration{answer};
  RandomVarTable table;
  RunContext context;
  Errors errors;
};

using Results = std::vector<std::pair<double, int>>;

TEST_F(MeritFunctions, CountedByNameWithoutRegardToCase) {
  table.addMeritFunction("gain", "v(out)");
  table.addMeritFunction("GAIN", "v(in)");
  table.addMeritFunction("offset", "v(x)");
  EXPECT_EQ(table.countMeritFunctions("Gain"), 2);
  EXPECT_EQ(table.countMeritFunctions("offset"), 1);
  EXPECT_EQ(table.countMeritFunctions("other"), 0);
  EXPECT_EQ(table.countFileMeritFunctions("gain"), 0);
  table.addFileMeritFunction(MeritFunctionDef{"gain", "v(out)", {}});
  EXPECT_EQ(table.countFileMeritFunctions("GAIN"), 1);
}

// The texts evaluated in the run's group: the expression and the swept case
// numbers when the steps are the analysis' own points, else one value and
// one division value per step of the group; through the run's data link.
TEST_F(MeritFunctions, WhatIsEvaluated) {
  table.addMeritFunction("gain", "v(out)");
  struct Case {
    bool worstCase, direct;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {false, true, {"v(out) in dc1 @<console>", ":case in dc1 @<console>"}},
      {true, true, {"v(out) in dc1 @<console>", ":wc in dc1 @<console>"}},
      {false, false, {"coll(v(out)) in dc1 @<console>", "getgroupstepvals('dc1') in dc1 @<console>"}},
      {true, false, {"coll(v(out)) in dc1 @<console>", "getgroupstepvals('dc1') in dc1 @<console>"}},
  };
  answers = {{"v(out)", {0.5, 0.4, 0.6}},       {":case", {1, 2, 3}}, {":wc", {1, 2, 3}},
             {"coll(v(out))", {0.5, 0.4, 0.6}}, {"getgroupstepvals('dc1')", {1, 2, 3}}};
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_TRUE(evaluate("dc1", "GAIN", c.worstCase, c.direct));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(results(0), (Results{{0.5, 1}, {0.4, 2}, {0.6, 3}}));
  }
  EXPECT_TRUE(errors.texts.empty());
}

TEST_F(MeritFunctions, Messages) {
  struct Case {
    const char* name;
    bool worstCase;
    std::vector<double> values, cases;
    bool ok;
    std::string error; // empty: none
    Results stored;
  };
  const std::string missing =
      "Sensitivity analysis: Merit function 'v(out)': missing data. This might be because one or more steps "
      "failed. A sensitivity data file has still been created and a worst case-analysis may still be run. However "
      "becausesome steps may have failed, the worst case run may not be complete";
  const Case cases[] = {
      {"no values", false, {}, {1, 2, 3}, false, "Sensitivity analysis: Merit function 'v(out)': evaluation failed",
       {}},
      {"no values, worst case", true, {}, {1}, false,
       "Worst-case analysis: Merit function 'v(out)': evaluation failed", {}},
      {"no case numbers", false, {1, 2, 3}, {}, false,
       "Sensitivity analysis: Merit function 'v(out)': cannot determine case numbers from data", {}},
      {"lengths differ", true, {1, 2, 3}, {1, 2}, false,
       "Worst-case analysis: Merit function 'v(out)': inconsistent data", {}},
      // A step failed: reported, and the values of the others still kept.
      {"missing data", false, {0.5, 0.6}, {1, 3}, true, missing, {{0.5, 1}, {0.6, 3}}},
      {"fewer steps in a worst-case run", true, {0.5}, {2.9}, true, "", {{0.5, 2}}},
      // Case 7 is no step of the table: kept up to it, zero from it on.
      {"unknown case", false, {0.5, 0.6, 0.7}, {1, 7, 3}, false,
       "Sensitivity analysis: Merit function 'v(out)': inconsistent data: case number 7 found in data but no "
       "matching case number found in simulation",
       {{0.5, 1}, {0, 0}, {0, 0}}},
      {"unknown case in a worst-case run", true, {0.5, 0.6, 0.7}, {1, 7, -3.5}, true, "",
       {{0.5, 1}, {0.6, 7}, {0.7, -3}}},
      {"case number no integer holds", false, {0.5, 0.6, 0.7}, {1, 2, NAN}, false,
       "Sensitivity analysis: Merit function 'v(out)': inconsistent data: case number 0 found in data but no "
       "matching case number found in simulation",
       {{0.5, 1}, {0.6, 2}, {0, 0}}},
  };
  table.addMeritFunction("gain", "v(out)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.texts.clear();
    answers = {{"v(out)", c.values}, {c.worstCase ? ":wc" : ":case", c.cases}};
    EXPECT_EQ(evaluate("dc1", "gain", c.worstCase, true), c.ok);
    EXPECT_EQ(errors.texts, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    EXPECT_EQ(results(0), c.stored);
  }
}

// After one function fails, the others of the identifier are still
// evaluated and reported but keep no results; functions of other
// identifiers are emptied.
TEST_F(MeritFunctions, OneFailureStopsKeepingResults) {
  table.addMeritFunction("gain", "v(bad)");
  table.addMeritFunction("other", "v(out)");
  table.addMeritFunction("gain", "v(out)");
  table.addMeritFunction("gain", "v(none)");
  answers = {{"v(out)", {0.5, 0.4, 0.6}}, {":case", {1, 2, 3}}};
  EXPECT_FALSE(evaluate("dc1", "gain", false, true));
  EXPECT_EQ(errors.texts, (std::vector<std::string>{
                              "Sensitivity analysis: Merit function 'v(bad)': evaluation failed",
                              "Sensitivity analysis: Merit function 'v(none)': evaluation failed"}));
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_TRUE(table.meritFunctions()[k].results) << k;
    EXPECT_TRUE(table.meritFunctions()[k].results->empty()) << k;
  }
}

// The cause the evaluation gives ends the message of a function that failed.
TEST_F(MeritFunctions, FailureNamesItsCause) {
  table.addMeritFunction("gain", "v(out)");
  causes = {{"coll(v(out))", "step 1 holds 5 points: reduce them to one value"}};
  answers = {{"getgroupstepvals('tran1')", {1, 2, 3}}};
  EXPECT_FALSE(evaluate("tran1", "gain", false, false));
  EXPECT_EQ(errors.texts, (std::vector<std::string>{"Sensitivity analysis: Merit function 'v(out)': evaluation "
                                                    "failed: step 1 holds 5 points: reduce them to one value"}));
}

TEST_F(MeritFunctions, NoFunctionOfTheIdentifierOrNoGroup) {
  table.addMeritFunction("gain", "v(out)");
  // An empty group name: nothing done, nothing evaluated.
  EXPECT_FALSE(evaluate("", "gain", false, true));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(table.meritFunctions()[0].results);
  EXPECT_TRUE(evaluate("dc1", "offset", false, true));
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(table.meritFunctions()[0].results);
  EXPECT_TRUE(table.meritFunctions()[0].results->empty());
  EXPECT_TRUE(errors.texts.empty());
}

// Without a registered evaluation there are no values: the evaluation fails.
TEST(MeritFunctionEvaluation, NothingToEvaluateWith) {
  std::vector<double> values{1.0};
  YString message;
  evaluateStoredResults("v(out)", YString("dc1"), 0, values, YString(), message);
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(message.isEmpty());
}

// Merit values of a sensitivity run, read back: nominal 0.75 (case 1), a
// lowers it to 0.70 (case 2), b raises it to 0.80 (case 3). Steps 0 and 1
// follow the first function of "gain", steps 2 and 3 its second, which
// lowers with b; the function of "other" between them does not count.
TEST_F(MeritFunctions, WorstCaseDirections) {
  const auto results = [](std::vector<MeritResult> values) {
    auto vector = YRef<YVector<MeritResult>>::make();
    for (const MeritResult& r : values)
      vector->push_back(r);
    return vector;
  };
  table.addFileMeritFunction(MeritFunctionDef{"gain", "v(out)", results({{0.75, 1}, {0.70, 2}, {0.80, 3}})});
  table.addFileMeritFunction(MeritFunctionDef{"other", "v(x)", results({{9, 1}, {0, 2}, {0, 3}})});
  table.addFileMeritFunction(MeritFunctionDef{"GAIN", "v(in)", results({{1, 1}, {NAN, 2}, {0.5, 3}})});
  EXPECT_EQ(table.findFileMeritFunction(0, "gain"), 0);
  EXPECT_EQ(table.findFileMeritFunction(1, "gain"), 2);
  EXPECT_EQ(table.findFileMeritFunction(2, "gain"), 3);
  EXPECT_EQ(table.findFileMeritFunction(-1, "gain"), 3);
  struct Case {
    int step;
    std::vector<double> directions; // of cases 1, 2, 3
  };
  // The nominal step's difference is 0: up when raising, down when lowering;
  // a NaN difference is down either way.
  const Case cases[] = {
      {0, {1, -1, 1}},
      {1, {-1, 1, -1}},
      {2, {1, -1, -1}},
      {3, {-1, -1, 1}},
  };
  for (const Case& c : cases) {
    table.setWorstCaseStep(c.step, "gain");
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(table.step(k)->worstCaseSet) << c.step;
      EXPECT_EQ(table.step(k)->worstCaseValue, c.directions[k]) << "step " << c.step << ", case " << k + 1;
    }
  }
  // Beyond the functions of the identifier, or for an identifier without
  // any, the directions stay.
  table.setWorstCaseStep(4, "gain");
  table.setWorstCaseStep(0, "none");
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(table.step(k)->worstCaseValue, cases[3].directions[k]);
  table.setStepDirection(9, 1.0);
  table.setStepDirection(2, 1.0);
  EXPECT_EQ(table.step(1)->worstCaseValue, 1.0);
}

// A file function without results leaves the directions unset.
TEST_F(MeritFunctions, WorstCaseWithoutResults) {
  table.addFileMeritFunction(MeritFunctionDef{"gain", "v(out)", {}});
  table.setWorstCaseStep(0, "gain");
  for (int k = 0; k < 3; ++k)
    EXPECT_FALSE(table.step(k)->worstCaseSet);
}

TEST(WorstCaseDivision, LabelsOfTheSteps) {
  CircuitWithDevices c;
  RandomVarTable* table = CKTgetRandomVarTable(c);
  table->addFileMeritFunction(MeritFunctionDef{"gain", "v(out)/2", {}});
  struct Case {
    int step;
    const char* id;
    double value;
    const char* label;
  };
  const Case cases[] = {
      {0, "gain", 1, "Maximise: [v(out)/2]"},
      {1, "GAIN", 2, "Minimise: [v(out)/2]"},
      {2, "gain", 3, ""},
      {0, "other", 1, ""},
  };
  for (const Case& k : cases) {
    const DivisionData division = CKTworstCaseDivision(c, k.step, YString(k.id));
    EXPECT_EQ(division.name.str(), "case");
    EXPECT_EQ(division.value, k.value);
    EXPECT_EQ(division.physType, 1);
    EXPECT_EQ(division.label.str(), k.label) << k.step;
  }
}

TEST(MeritDefinitions, AddedToTheCircuitsTable) {
  CircuitWithDevices c;
  CKTaddMeritFunction(c, "gain", "v(out)");
  CKTaddMeritFunction(c, "gain", "v(in)");
  const RandomVarTable* table = CKTgetRandomVarTable(c);
  ASSERT_EQ(table->meritFunctions().size(), 2u);
  EXPECT_EQ(table->meritFunctions()[1].expression.str(), "v(in)");
  EXPECT_FALSE(table->meritFunctions()[1].results);
}

} // namespace merit_functions_test
