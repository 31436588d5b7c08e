// Tests of the node convergence test: the tolerance of each kind of node,
// the reference magnitude, the step compression, and the skipped nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kernel/NarrowToDouble.h"
#include "loadservices/LoadMode.h"
#include "analysis/newton/ConvergenceTest.h"
#include "analysis/newton/NIConvData.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/setup/CircuitSetup.h"
#include "testsupport/SameBits.h"

using namespace engine_test;

namespace {

// One node "a" behind a resistor and a voltage source with its branch.
struct TestedCircuit {
  TestedCircuit() {
    c.add("V", "v1", {"a", "0"}, 1.0);
    c.add("R", "r1", {"a", "0"}, 1.0);
  }
  // Whether the step from `from` to `to` on the node passes.
  bool passes(int node, double from, double to, bool final = false) {
    for (int i = 0; i <= c->nodeCount - 1; ++i)
      c->solution[i] = c->rhs[i] = 0;
    c->solution[node] = from;
    c->rhs[node] = to;
    LoadMode mode(1, 1);
    return NIconvergenceTest(c, final, mode, 0, false) == 0;
  }
  EngineCircuit c;
};

} // namespace

TEST(ConvergenceTest, ToleranceByKindOfNode) {
  TestedCircuit t;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  const int branch = t.c.nodeRecord("v1#branch")->number;
  struct Case {
    int node;
    double from, to;
    bool passes;
  } cases[] = {
      {a, 0.0, 0.9e-6, true},      // vntol 1e-6
      {a, 0.0, 1.1e-6, false},     //
      {a, 1.0, 1.0 + 0.9e-3, true}, // reltol 1e-3 of the larger value plus vntol
      {a, 1.0, 1.0 + 1.1e-3, false},
      {branch, 0.0, 0.9e-12, true}, // abstol 1e-12 for a branch current
      {branch, 0.0, 1.1e-12, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(t.passes(k.node, k.from, k.to), k.passes) << k.node << " " << k.to;

  // A node's own "abstol" replaces the option's.
  IFparamValue tol;
  tol.setReal(1e-3);
  t.c.nodeRecord("a")->setParam(t.c, NodeParamAbsTol, tol);
  EXPECT_TRUE(t.passes(a, 0.0, 0.9e-3));

  // An option tolerance changed between two tests is the one the next uses.
  EXPECT_FALSE(t.passes(branch, 0.0, 1.1e-12));
  *t.c->abstol = 1e-9;
  EXPECT_TRUE(t.passes(branch, 0.0, 1.1e-12));
}

// "reltolmin" scales the relative part of every iteration but the last.
TEST(ConvergenceTest, ReltolminAppliesBeforeTheFinalIteration) {
  TestedCircuit t;
  t.c.options().reltolmin = 0.5;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  EXPECT_FALSE(t.passes(a, 1.0, 1.0 + 0.8e-3));
  EXPECT_TRUE(t.passes(a, 1.0, 1.0 + 0.8e-3, true));
}

// With "pointTol" the node's peak at converged points widens its tolerance:
// after 10 V, a change from 0 to 1e-5 passes (tolerance 1.1e-5).
TEST(ConvergenceTest, PointTolUsesThePeakOfConvergedPoints) {
  TestedCircuit t;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  EXPECT_FALSE(t.passes(a, 0.0, 1e-5));
  t.c->peakMagnitude[a] = 10.0f;
  EXPECT_TRUE(t.passes(a, 0.0, 1e-5));
  EXPECT_FALSE(t.passes(a, 0.0, 1.2e-5));
}

// "dv" 0.1: a step of 1 V from 0 becomes 0.1 + 0.01 ln 10, both ways.
TEST(ConvergenceTest, DvCompressesLongSteps) {
  TestedCircuit t;
  t.c.options().dv = 0.1;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  const double compressed = 0.1 + 0.01 * std::log(10.0);
  EXPECT_FALSE(t.passes(a, 0.0, 1.0));
  EXPECT_NEAR(static_cast<double>(t.c->rhs[a]), compressed, 1e-15);
  EXPECT_FALSE(t.passes(a, 0.0, -1.0));
  EXPECT_NEAR(static_cast<double>(t.c->rhs[a]), -compressed, 1e-15);
  EXPECT_FALSE(t.passes(a, 0.0, 0.05));
  EXPECT_EQ(static_cast<double>(t.c->rhs[a]), 0.05); // within dv: unchanged
}

TEST(ConvergenceTest, NotANumberFailsUnlessTheNodeIsExcluded) {
  TestedCircuit t;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(t.passes(a, nan, nan));
  IFparamValue excluded;
  excluded.setReal(1.0);
  t.c.nodeRecord("a")->setParam(t.c, NodeParamNoConv, excluded);
  EXPECT_TRUE(t.passes(a, nan, nan));
  EXPECT_TRUE(t.passes(a, 0.0, 100.0));
}

// On the final iteration a failing node keeps a convergence-failure record.
TEST(ConvergenceTest, FinalIterationRecordsTheFailingNode) {
  TestedCircuit t;
  ASSERT_EQ(setupCircuit(t.c), OK);
  const int a = t.c.node("a");
  EXPECT_FALSE(t.passes(a, 0.0, 1e-3));
  EXPECT_EQ(t.c.nodeRecord("a")->rareFields().convFailureRecord, nullptr);
  EXPECT_FALSE(t.passes(a, 0.0, 1e-3, true));
  const ConvFailRecord* record = t.c.nodeRecord("a")->rareFields().convFailureRecord;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->count, 1);
  EXPECT_DOUBLE_EQ(record->firstSet[2], 1e-3); // the change
  EXPECT_DOUBLE_EQ(record->firstSet[1], 1e-3 * 1e-3 + 1e-6); // the tolerance
}

// With "outputConvInfo" each node the test reaches keeps the tolerance and
// the change of its last test, passing or failing.
TEST(ConvergenceTest, OutputConvInfoRecordsTheTestedNodes) {
  TestedCircuit t;
  t.c.options().outputConvInfo = 1;
  ASSERT_EQ(setupCircuit(t.c), OK);
  ASSERT_NE(t.c->convError, nullptr);
  const int a = t.c.node("a");
  const int branch = t.c.nodeRecord("v1#branch")->number;
  const int first = std::min(a, branch), last = std::max(a, branch);
  const auto abstolOf = [&](int node) { return node == a ? 1e-6 : 1e-12; };
  for (int i = 0; i <= t.c->nodeCount - 1; ++i)
    t.c->solution[i] = t.c->rhs[i] = 0;
  t.c->rhs[first] = 1e-13; // passes
  t.c->solution[last] = 1.0;
  t.c->rhs[last] = 1.5; // fails
  LoadMode mode(1, 1);
  EXPECT_NE(NIconvergenceTest(t.c, false, mode, 0, false), 0);
  EXPECT_DOUBLE_EQ(t.c->convError[first], 1e-13);
  EXPECT_DOUBLE_EQ(t.c->convTolerance[first], 1e-3 * 1e-13 + abstolOf(first));
  EXPECT_DOUBLE_EQ(t.c->convError[last], 0.5);
  EXPECT_DOUBLE_EQ(t.c->convTolerance[last], 1e-3 * 1.5 + abstolOf(last));
}

// A test that goes on past the first failing node (with "dv", or on the final
// iteration) treats every later failing node as it did the first: compressed,
// or kept in a failure record.
TEST(ConvergenceTest, EveryFailingNodeIsTreatedWhenTheTestGoesOn) {
  struct Case {
    const char* what;
    double dv;
    bool final;
  } cases[] = {{"dv", 0.1, false}, {"final iteration", 0.0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestedCircuit t;
    t.c.options().dv = k.dv;
    ASSERT_EQ(setupCircuit(t.c), OK);
    const int nodes[] = {t.c.node("a"), t.c.nodeRecord("v1#branch")->number};
    for (int i = 0; i <= t.c->nodeCount - 1; ++i)
      t.c->solution[i] = t.c->rhs[i] = 0;
    for (int node : nodes)
      t.c->rhs[node] = 1.0;
    LoadMode mode(1, 1);
    EXPECT_NE(NIconvergenceTest(t.c, k.final, mode, 0, false), 0);
    const double compressed = 0.1 + 0.01 * std::log(10.0);
    for (int node : nodes) {
      if (k.dv > 0)
        EXPECT_NEAR(static_cast<double>(t.c->rhs[node]), compressed, 1e-15) << node;
      else
        EXPECT_EQ(static_cast<double>(t.c->rhs[node]), 1.0) << node;
    }
    if (k.final) {
      EXPECT_NE(t.c.nodeRecord("a")->rareFields().convFailureRecord, nullptr);
      EXPECT_NE(t.c.nodeRecord("v1#branch")->rareFields().convFailureRecord, nullptr);
    }
  }
}

namespace {

// A source and a chain of resistors: with 141 sections, enough equations
// that the test takes them in several blocks, the last with an odd count.
struct ChainCircuit {
  explicit ChainCircuit(int sections) {
    for (int k = 0; k <= sections; ++k)
      nodes.push_back("n" + std::to_string(k));
    c.add("V", "v1", {nodes[0].c_str(), "0"}, 1.0);
    for (int k = 0; k < sections; ++k) {
      names.push_back("r" + std::to_string(k));
      c.add("R", names.back().c_str(), {nodes[k].c_str(), nodes[k + 1].c_str()}, 1.0);
    }
  }
  int equations() const { return c->nodeCount - 1; }
  // Whether the iterate passes with every value 0 but equation i's.
  bool passes(int i, double from, double to) {
    for (int k = 0; k <= equations(); ++k) {
      c->solution[k] = c->rhs[k] = 0;
      c->peakMagnitude[k] = 0;
    }
    c->solution[i] = from;
    c->rhs[i] = to;
    for (const auto& [equation, peak] : peaks)
      c->peakMagnitude[equation] = peak;
    LoadMode mode(1, 1);
    return NIconvergenceTest(c, false, mode, 0, false) == 0;
  }
  EngineCircuit c;
  std::vector<std::string> nodes, names;
  std::vector<std::pair<int, float>> peaks;
};

} // namespace

// Every equation is tested alike wherever it lies among the blocks the test
// takes: a change is measured against its own tolerance and its own peak.
TEST(ConvergenceTest, EveryEquationIsTestedAgainstItsOwnTolerance) {
  ChainCircuit t(141);
  ASSERT_EQ(setupCircuit(t.c), OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double from, to;
    bool peak; // a 10 V peak at the equation plus peakOffset
    int peakOffset;
    bool passes;
  } cases[] = {
      {"within reltol", 1.0, 1.0 + 0.9e-3, false, 0, true},
      {"beyond reltol", 1.0, 1.0 + 1.1e-3, false, 0, false},
      {"new value not a number", 1.0, nan, false, 0, false},
      {"old value not a number", nan, 1.0, false, 0, false},
      {"within its own peak's tolerance", 0.0, 0.9e-5, true, 0, true},
      {"a neighbour's peak does not count", 0.0, 0.9e-5, true, 1, false},
      {"nor does the other neighbour's", 0.0, 0.9e-5, true, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (int i = 1; i <= t.equations(); ++i) {
      t.peaks.clear();
      const int at = i + k.peakOffset;
      if (k.peak && at >= 0 && at <= t.equations())
        t.peaks.push_back({at, 10.0f});
      EXPECT_EQ(t.passes(i, k.from, k.to), k.passes) << "equation " << i;
    }
  }
}

// An excluded equation that fails leaves the verdict to the tested ones of
// its block.
TEST(ConvergenceTest, AnExcludedFailureLeavesTheVerdictToTheTestedEquations) {
  ChainCircuit t(141);
  IFparamValue excluded;
  excluded.setReal(1.0);
  ASSERT_EQ(setupCircuit(t.c), OK);
  t.c.nodeRecord("n70")->setParam(t.c, NodeParamNoConv, excluded);
  const int skipped = t.c.node("n70");
  struct Case {
    int later; // offset from the excluded equation of a failing tested one; 0 for none
    bool passes;
  } cases[] = {{0, true}, {1, false}, {2, false}, {-1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.later);
    for (int i = 0; i <= t.equations(); ++i)
      t.c->solution[i] = t.c->rhs[i] = 0;
    t.c->rhs[skipped] = 100.0;
    if (k.later != 0)
      t.c->rhs[skipped + k.later] = 1.0;
    LoadMode mode(1, 1);
    EXPECT_EQ(NIconvergenceTest(t.c, false, mode, 0, false) == 0, k.passes);
  }
}

// A test that every equation passes leaves the new values in double, as
// narrowStoredToDouble takes them (values below double's normal range
// included), for the peak pass of the point; a test that fails leaves none.
TEST(ConvergenceTest, APassingTestLeavesTheNewValuesInDouble) {
  ChainCircuit t(141);
  ASSERT_EQ(setupCircuit(t.c), OK);
  const Real80 values[] = {1.0L, -2.5e-3L, 0x1p-1030L, -0x1p-16400L, 0.0L, -0.0L, 3e-320L};
  struct Case {
    const char* what;
    bool failing; // one equation beyond its tolerance
  } cases[] = {{"every equation passes", false}, {"one equation fails", true}};
  // An operating point's passing test keeps no copy; a DC sweep's does.
  for (int i = 0; i <= t.equations(); ++i)
    t.c->solution[i] = t.c->rhs[i] = 1.0L;
  LoadMode operatingPoint(1, 1);
  EXPECT_EQ(NIconvergenceTest(t.c, false, operatingPoint, 0, false), 0);
  const NIConvData& kept = *CKTlocalData<NIConvData>(t.c);
  EXPECT_EQ(kept.passedValuesOf, nullptr);
  EXPECT_EQ(kept.passedValues.size(), 0u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Values below double's normal range in the first block only: the
    // blocks after it are taken to double without the tests of their exponents.
    for (int i = 0; i <= t.equations(); ++i)
      t.c->solution[i] = t.c->rhs[i] = values[i < 64 ? i % std::size(values) : i % 2];
    if (k.failing)
      t.c->rhs[t.equations()] += 1.0L;
    LoadMode sweepPoint(5, 1);
    EXPECT_EQ(NIconvergenceTest(t.c, false, sweepPoint, 0, false) != 0, k.failing);
    const NIConvData& data = *CKTlocalData<NIConvData>(t.c);
    if (k.failing) {
      EXPECT_EQ(data.passedValuesOf, nullptr);
      continue;
    }
    ASSERT_EQ(data.passedValuesOf, t.c->rhs);
    ASSERT_GT(data.passedValues.size(), static_cast<std::size_t>(t.equations()));
    for (int i = 1; i <= t.equations(); ++i)
      EXPECT_TRUE(sameBits(data.passedValues[i - 1], narrowStoredToDouble(t.c->rhs[i]))) << "equation " << i;
  }
}
