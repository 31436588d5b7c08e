// The comparison, choice, limit and conditional built-ins: values and
// partial derivatives by index in the three precisions, their probe values,
// the state words their hooks reserve, the time points a comparison asks
// for where it flips, the slew-limited if, and argument failures.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExpressionServices.h"
#include "kernel/expr/TreeSimplification.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// A call parsed without a circuit, its probes numbered in order of use, so
// that variable k is the k-th node named.
struct ParsedCall {
  ParserState state;
  INPparseNode* root = nullptr;

  explicit ParsedCall(const char* text) {
    root = parseText(state, text, ParserOptions(nullptr, 0)).root;
    std::map<std::string, int> indexOf;
    bindProbes(root, indexOf);
  }
};

template <class T>
T evaluateIndex(INPparseNode* call, std::int32_t index, const std::vector<double>& variables,
                EvalContext context = {}, std::int32_t* code = nullptr) {
  std::vector<T> values(variables.begin(), variables.end());
  values.push_back(0);
  context.values = values.data();
  const std::int32_t saved = call->derivIndex;
  call->derivIndex = index;
  T out = -999;
  const std::int32_t result = evaluateNodeAs(call, &out, context);
  call->derivIndex = saved;
  if (code)
    *code = result;
  return out;
}

// Value and derivatives by index 0 to 4, the same in every precision.
struct IndexCase {
  const char* text;
  std::vector<double> variables;
  std::vector<double> byIndex; // index 0, 1, 2, ...
  double tolerance;
};

const IndexCase indexCases[] = {
    {"min_d(2,2)", {}, {2, 0, 1}, 0},
    {"max_d(3,1)", {}, {3, 1, 0}, 0},
    {"min_d(v(a),v(b))", {1, 4}, {1, 1, 0}, 0},
    {"max_d(v(a),v(b))", {1, 4}, {4, 0, 1}, 0},
    {"limit(5,3,1)", {}, {3, 0, 1, 0}, 0}, // the bounds swapped: 3 is the second argument
    {"limit(2)", {}, {1, 0, 0, 1}, 0},
    {"limit(-0.5)", {}, {-0.5, 1, 0, 0}, 0},
    {"limit(v(a),0,2)", {-1}, {0, 0, 1, 0}, 0},
    {"limit(v(a),1,1)", {0.3}, {1, 0, 0, 0}, 0},
    {"limits(v(a),-1,1,0)", {0.7}, {0, 0, 0.5, 0.5, 0.35}, 1e-15},
    {"limits(0,-1,1,1)", {}, {0, std::tanh(0.5)}, 1e-15},
    {"limits(100,-1,1,1)", {}, {1}, 1e-12},
    {"limits(v(a),2,2,5)", {7}, {2, 0, 0, 0, 0}, 0},
    {"if(1,5,-5)", {}, {5, 0, 1, 0, 0}, 0},
    {"if(0,5,-5)", {}, {-5, 0, 0, 1, 0}, 0},
    {"if(2)", {}, {-1}, 0},
    {"if(-2)", {}, {1}, 0},
    {"lt(1,2)", {}, {1, 0}, 0},
    {"le(2,2)", {}, {1}, 0},
    {"gt(2,2)", {}, {0}, 0},
    {"ge(2,2)", {}, {1}, 0},
};

class IndexCaseTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexCaseTest, ValueAndPartialDerivativesInEveryPrecision) {
  const IndexCase& c = GetParam();
  ParsedCall call(c.text);
  ASSERT_NE(call.root, nullptr) << c.text;
  ASSERT_EQ(call.root->kind, CallN) << c.text;
  for (std::size_t k = 0; k < c.byIndex.size(); ++k) {
    const auto index = static_cast<std::int32_t>(k);
    EXPECT_NEAR(evaluateIndex<double>(call.root, index, c.variables), c.byIndex[k], c.tolerance) << c.text << " #" << k;
    EXPECT_NEAR(static_cast<double>(evaluateIndex<Real80>(call.root, index, c.variables)), c.byIndex[k], c.tolerance)
        << c.text << " #" << k;
    EXPECT_NEAR(static_cast<double>(evaluateIndex<Quad>(call.root, index, c.variables)), c.byIndex[k], c.tolerance)
        << c.text << " #" << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, IndexCaseTest, ::testing::ValuesIn(indexCases));

// The smooth clamp's partial derivatives agree with central differences of
// its value, in each of its four arguments.
TEST(ExprLimits, PartialDerivativesMatchDifferences) {
  ParsedCall call("limits(v(x),v(lo),v(hi),v(k))");
  const std::vector<double> at = {0.3, -0.8, 1.4, 2.5};
  for (int argument = 0; argument < 4; ++argument) {
    const double h = 1e-6;
    std::vector<double> up = at, down = at;
    up[argument] += h;
    down[argument] -= h;
    const double difference =
        (evaluateIndex<Real80>(call.root, 0, up) - evaluateIndex<Real80>(call.root, 0, down)) / (2 * h);
    EXPECT_NEAR(evaluateIndex<double>(call.root, argument + 1, at), difference, 1e-8) << "argument " << argument;
  }
}

TEST(ExprIf, OnlyTheSelectedBranchIsEvaluated) {
  // The unselected branch fails (acos of 2 is the evaluator's +infinity).
  ParsedCall call("if(v(c),5,acos(v(c)+2))");
  std::int32_t code = -1;
  EXPECT_EQ(evaluateIndex<double>(call.root, 0, {1}, {}, &code), 5);
  EXPECT_EQ(code, 0);
  evaluateIndex<Quad>(call.root, 0, {0}, {}, &code);
  EXPECT_EQ(code, E_FPERROR) << "the selected branch's failure is the call's";
}

TEST(ExprCallArguments, AFailingArgumentFailsTheCallWithItsCode) {
  // The slots after a failing argument were once left unfilled and the call
  // reported success; now they hold 0 and the call fails with the code.
  for (const char* text : {"lt(1,acos(v(a)))", "limit(acos(v(a)),0,1)", "max_d(v(a),acos(v(a)))"}) {
    ParsedCall call(text);
    ASSERT_NE(call.root, nullptr) << text;
    std::int32_t code = 0;
    evaluateIndex<double>(call.root, 0, {2}, {}, &code);
    EXPECT_EQ(code, E_FPERROR) << text;
    evaluateIndex<Real80>(call.root, 0, {0.5}, {}, &code);
    EXPECT_EQ(code, 0) << text;
  }
}

// A recording stand-in for the transient analysis's time points.
std::vector<double> requestedBreaks;
bool recordBreak(Circuit*, double time, const char*) {
  requestedBreaks.push_back(time);
  return true;
}
std::vector<std::string> reportedSteps;
void recordStep(Circuit*, const char* instance) { reportedSteps.emplace_back(instance ? instance : "(none)"); }

class StatefulCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    installTempBreakService(&recordBreak);
    installDiscontinuityService(&recordStep);
    requestedBreaks.clear();
    reportedSteps.clear();
    circuit->states[0] = now.data();
    circuit->states[1] = previous.data();
    circuit->numStates = static_cast<std::int32_t>(now.size());
    circuit->analysisMode = 2;
    circuit->time = 1e-3;
    circuit->timeStep = 1e-6;
  }
  void TearDown() override {
    installTempBreakService(nullptr);
    installDiscontinuityService(nullptr);
    circuit->states[0] = circuit->states[1] = nullptr;
    circuit->numStates = 0;
  }
  // Simplifies (runs the call's preparation hook) with a state-word counter.
  void prepare(ParsedCall& call, std::int32_t* counter) {
    ExprMessageList messages;
    std::int32_t level = 1;
    bool special = false;
    ASSERT_TRUE(CKTsimplifyNode(circuit, call.state, call.root, false, messages, &level, &special, counter, 0));
  }
  EvalContext context() {
    EvalContext c;
    c.circuit = circuit;
    return c;
  }

  TestCircuit circuit;
  std::vector<double> now = std::vector<double>(16, 0.0);
  std::vector<double> previous = std::vector<double>(16, 0.0);
};

TEST_F(StatefulCallTest, ComparisonsReserveOneWordOrOneCellPerPrecision) {
  for (int precision : {0, 1, 2}) {
    circuit->precisionMode = precision;
    ParsedCall first("lt(v(a),v(b))");
    ParsedCall second("gt(v(a),v(b),1e-9)");
    std::int32_t counter = 4;
    prepare(first, &counter);
    prepare(second, &counter);
    EXPECT_EQ(counter, precision == 0 ? 6 : 8) << precision;
  }
  ParsedCall unprepared("lt(v(a),v(b))");
  prepare(unprepared, nullptr);
  evaluateIndex<double>(unprepared.root, 0, {1, 0}, context());
  EXPECT_EQ(now, std::vector<double>(16, 0.0)) << "without a counter the call keeps no history";
}

TEST_F(StatefulCallTest, AComparisonThatFlippedAsksForATimePointAtTheCrossing) {
  circuit->precisionMode = 0;
  ParsedCall call("gt(v(a),v(b))");
  std::int32_t counter = 3;
  prepare(call, &counter);
  previous[3] = -1; // a - b at the previous point
  EXPECT_EQ(evaluateIndex<double>(call.root, 0, {1, 0}, context()), 1);
  EXPECT_EQ(now[3], 1);
  ASSERT_EQ(requestedBreaks.size(), 1u);
  EXPECT_NEAR(requestedBreaks[0], 1e-3 - 5e-7, 1e-18); // halfway back, where a - b crossed 0
  previous[3] = -0.01; // the crossing lies beyond 0.9 of the step: held there
  evaluateIndex<double>(call.root, 0, {1, 0}, context());
  ASSERT_EQ(requestedBreaks.size(), 2u);
  EXPECT_NEAR(requestedBreaks[1], 1e-3 - 0.9e-6, 1e-18);
  previous[3] = 0.5; // same side as now: nothing asked
  evaluateIndex<double>(call.root, 0, {1, 0}, context());
  EXPECT_EQ(requestedBreaks.size(), 2u);
}

TEST_F(StatefulCallTest, AComparisonKeepsItsDifferenceInTheWidePrecisionsCell) {
  circuit->precisionMode = 1;
  ParsedCall call("lt(v(a),v(b))");
  std::int32_t counter = 2;
  prepare(call, &counter);
  evaluateIndex<Real80>(call.root, 0, {1, 0.25}, context());
  Real80 stored = 0;
  std::memcpy(&stored, &now[2], sizeof stored);
  EXPECT_EQ(stored, 0.75L);
}

TEST_F(StatefulCallTest, TheSlewLimitedIfFollowsItsRateFromThePreviousPoint) {
  ParsedCall call("if(v(c),v(t),0,1)"); // slew rate 1 V/s: mode 1
  std::int32_t counter = 0;
  prepare(call, &counter);
  EXPECT_EQ(counter, 3);
  previous[0] = 0;   // the previous output
  previous[1] = 0;   // at time 0
  circuit->time = 0.1;
  EXPECT_NEAR(evaluateIndex<double>(call.root, 0, {1, 1}, context()), 0.1, 1e-15);
  EXPECT_NEAR(evaluateIndex<double>(call.root, 4, {1, 1}, context()), 0.1, 1e-15);
  EXPECT_EQ(evaluateIndex<double>(call.root, 2, {1, 1}, context()), 0);
  EXPECT_NEAR(now[0], 0.1, 1e-15);
  EXPECT_EQ(now[1], 0.1);
  EXPECT_NEAR(static_cast<double>(evaluateIndex<Quad>(call.root, 0, {1, 1}, context())), 0.1, 1e-15);
  EXPECT_EQ(evaluateIndex<double>(call.root, 0, {1, 0.05}, context()), 0.05) << "slower than the limit";
  circuit->mode = 0x20; // the transient's initial operating point: no limit
  EXPECT_EQ(evaluateIndex<double>(call.root, 0, {1, 1}, context()), 1);
  circuit->mode = 0;
}

TEST_F(StatefulCallTest, StepDetectionReportsTheOwnersDiscontinuity) {
  circuit->optionValues->minDiscontinuousLteTime = 1e-15;
  circuit->optionValues->discontinuousIfSlewRate = 0;
  ParsedCall call("if(v(c),2,3)");
  std::int32_t counter = 5;
  prepare(call, &counter);
  EXPECT_EQ(counter, 8);
  previous[5] = 3; // the else value was the previous output
  evaluateIndex<double>(call.root, 0, {1}, context());
  EXPECT_EQ(reportedSteps, std::vector<std::string>{"(none)"});
  evaluateIndex<double>(call.root, 0, {0}, context());
  EXPECT_EQ(reportedSteps.size(), 1u) << "no step: the output stayed 3";
}

TEST(ExprLimitOld, RewritesIntoMinAndMaxOrReportsTheArgumentCount) {
  ParserState state;
  ParsedText folded = parseText(state, "limit_old(2,0,1)", ParserOptions(nullptr, 0));
  EXPECT_EQ(folded.printed, "1");
  ParsedText kept = parseText(state, "limit_old(x,0,1)", ParserOptions(nullptr, 0));
  EXPECT_EQ(kept.printed, "min(max(x,0),1)");
  ParserState failing;
  ParsedText wrong = parseText(failing, "limit_old(x,0)", ParserOptions(nullptr, 0));
  EXPECT_EQ(wrong.root, nullptr);
  EXPECT_EQ(wrong.messages, "Incorrect number of arguments to function 'LIMIT' | Syntax error in expression");
}

} // namespace
