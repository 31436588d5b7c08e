// Tests of the node convergence test: the tolerance of each kind of node,
// the reference magnitude, the step compression, and the skipped nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "loadservices/LoadMode.h"
#include "analysis/ConvergenceTest.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/setup/CircuitSetup.h"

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
