// Tests of the Newton iteration: iteration counts, the limit, the failure
// paths of the solver and the node-value guard, and the agreement of the
// precisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "kernel/CktErrorList.h"
#include "loadservices/IterationData.h"
#include "loadservices/LoadMode.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/ScriptedSolver.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// 10 V over 1 kΩ and 3 kΩ: 7.5 V at the middle node.
void buildDivider(EngineCircuit& c) {
  c.add("V", "v1", {"in", "0"}, 10.0);
  c.add("R", "r1", {"in", "mid"}, 1e-3);
  c.add("R", "r2", {"mid", "0"}, 1.0 / 3000);
}

int iterate(Circuit* circuit, int limit, int* iterations, bool extra = false, int initMode = 1) {
  LoadMode loadMode(1, initMode);
  NewtonControl control(limit);
  control.extraIteration = extra;
  return NIiterate(circuit, loadMode, control, iterations);
}

} // namespace

TEST(NewtonIteration, LinearCircuitConvergesInTwoIterationsAndThreeWithTheExtraOne) {
  for (bool extra : {false, true}) {
    EngineCircuit c;
    buildDivider(c);
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = 0;
    ASSERT_EQ(iterate(c, 100, &iterations, extra), OK);
    EXPECT_EQ(iterations, extra ? 3 : 2);
    EXPECT_NEAR(c.voltage("mid"), 7.5, 7.5e-12);
    EXPECT_EQ(c->statistics->totalIterations, iterations);
  }
}

// The limit is reached with the point still unconverged: a limit of 0 fails
// right after the first solve, a limit of 1 on the first (never converged) one.
TEST(NewtonIteration, IterationLimitGivesCode26) {
  for (int limit : {0, 1}) {
    EngineCircuit c;
    buildDivider(c);
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = -1;
    EXPECT_EQ(iterate(c, limit, &iterations), E_ITERLIM) << limit;
    EXPECT_EQ(iterations, 1) << limit;
  }
}

TEST(NewtonIteration, EmptyCircuitReportsThatThereIsNothingToSolve) {
  EngineCircuit c;
  ASSERT_EQ(setupCircuit(c), OK);
  int iterations = 0;
  EXPECT_EQ(iterate(c, 10, &iterations), ER_GENERAL);
  EXPECT_EQ(errorTexts(c), std::vector<std::string>{"Circuit is empty. There is nothing to solve"});
}

// A node joined to the rest only through a current source has no conductance:
// the solver reports the singular row, and the event names its node.
TEST(NewtonIteration, FloatingNodeGivesSingularMatrixNamingTheNode) {
  EngineCircuit c;
  buildDivider(c);
  c.add("I", "i1", {"mid", "float"}, 1e-3);
  ASSERT_EQ(setupCircuit(c), OK);
  int iterations = 0;
  EXPECT_EQ(iterate(c, 10, &iterations), E_SINGULAR);
  EXPECT_EQ(events(c), std::vector<std::string>{"Singular matrix;float"});
}

// The guard scans ground too; a NaN there stops the iteration at once.
TEST(NewtonIteration, NotANumberStopsTheIterationWithANodeLimitEvent) {
  {
    EngineCircuit c;
    buildDivider(c);
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = -1;
    ASSERT_EQ(iterate(c, 100, &iterations), OK);
    c->solution[0] = std::numeric_limits<Real80>::quiet_NaN();
    EXPECT_EQ(iterate(c, 100, &iterations), E_ITERLIM);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(events(c).back(), "Node limit exceeded;0,NAN");
  }
  {
    // A load that puts NaN into the equations: the solve spreads it, the
    // next iteration's guard catches it.
    EngineCircuit c;
    buildDivider(c);
    c.add("N", "n1", {"mid", "0"}, 0.0);
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = 0;
    EXPECT_EQ(iterate(c, 100, &iterations), E_ITERLIM);
    EXPECT_EQ(iterations, 1);
    const std::string last = events(c).back();
    EXPECT_EQ(last.substr(0, last.find(';')), "Node limit exceeded");
    EXPECT_NE(last.find(",NAN"), std::string::npos) << last;
  }
}

// Values beyond option "nodeLimit" stop the iteration like NaN.
TEST(NewtonIteration, NodeLimitStopsTheIteration) {
  EngineCircuit c;
  buildDivider(c);
  c.options().nodeLimit = 5.0;
  ASSERT_EQ(setupCircuit(c), OK);
  int iterations = 0;
  EXPECT_EQ(iterate(c, 100, &iterations), E_ITERLIM);
  EXPECT_EQ(events(c).back(), "Node limit exceeded;in,10");
}

// The guard's limit is inclusive and holds for either sign, at both sides of
// the limit's binary exponent: values in the limit's own binade are compared
// in full, smaller ones pass, larger ones and infinities stop the iteration.
TEST(NewtonIteration, NodeLimitGuardAroundTheLimitsBinade) {
  struct GuardCase {
    Real80 value;
    bool stops;
  };
  const Real80 inf = std::numeric_limits<Real80>::infinity();
  const GuardCase cases[] = {
      {63.999L, false}, {-63.999L, false}, {99.999L, false}, {100.0L, false},
      {-100.0L, false}, {100.001L, true},  {-100.001L, true}, {127.99L, true},
      {128.0L, true},   {1e300L, true},    {inf, true},       {-inf, true},
      {0.0L, false},    {1e-4000L, false}, {std::numeric_limits<Real80>::denorm_min(), false},
  };
  for (const GuardCase& guard : cases) {
    EngineCircuit c;
    buildDivider(c);
    c.options().nodeLimit = 100.0; // binade [64, 128)
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = -1;
    ASSERT_EQ(iterate(c, 100, &iterations), OK);
    c->solution[0] = guard.value;
    EXPECT_EQ(iterate(c, 100, &iterations), guard.stops ? E_ITERLIM : OK) << static_cast<double>(guard.value);
    if (guard.stops) {
      EXPECT_EQ(iterations, 0) << static_cast<double>(guard.value);
      EXPECT_EQ(events(c).back().substr(0, 21), "Node limit exceeded;0") << static_cast<double>(guard.value);
    }
  }
}

// A factorisation that asks for a new pivot order is repeated at once with
// the next iteration number, after "Matrix reordered": from a converged
// point the retried pass is iteration 2, which converges.
TEST(NewtonIteration, FactorStatus72ReordersAndRetries) {
  EngineCircuit c;
  buildDivider(c);
  c.options().fullEventReport = 1;
  ASSERT_EQ(setupCircuit(c), OK);
  ScriptedSolver scripted(c);
  int iterations = 0;
  ASSERT_EQ(iterate(c, 100, &iterations), OK); // the first factorisation orders
  scripted.factorResults = {E_REORDERMATRIX};
  SimEventList* log = CKTexistingLocalData<SimEventList>(c);
  log->events.clear();
  const int before = c->statistics->totalIterations;
  ASSERT_EQ(iterate(c, 100, &iterations), OK);
  EXPECT_EQ(iterations, 2);
  EXPECT_EQ(c->statistics->totalIterations - before, 2);
  EXPECT_EQ(scripted.orderAndFactorCalls, 2);
  EXPECT_EQ(eventNames(c), (std::vector<std::string>{"Matrix reordered", "Iteration succeeded"}));
  EXPECT_NEAR(c.voltage("mid"), 7.5, 7.5e-12);
}

// A solve that fails must not pass for a solution.
TEST(NewtonIteration, FailedSolveIsASingularMatrixNotASuccess) {
  EngineCircuit c;
  buildDivider(c);
  ASSERT_EQ(setupCircuit(c), OK);
  ScriptedSolver scripted(c);
  scripted.failSolves = 1;
  int iterations = 0;
  EXPECT_EQ(iterate(c, 100, &iterations), E_SINGULAR);
  EXPECT_EQ(eventNames(c), std::vector<std::string>{"Singular matrix"});
}

TEST(NewtonIteration, InitialisationModeOutsideTheTableIsAnInternalError) {
  EngineCircuit c;
  buildDivider(c);
  ASSERT_EQ(setupCircuit(c), OK);
  int iterations = 0;
  EXPECT_EQ(iterate(c, 100, &iterations, false, 7), E_INTERN);
}

// Junction initialisation lasts one iteration and leaves the fixed flag set.
TEST(NewtonIteration, JunctionInitialisationTurnsIntoFixedInitialisation) {
  EngineCircuit c;
  buildDivider(c);
  ASSERT_EQ(setupCircuit(c), OK);
  LoadMode loadMode(1, 2);
  NewtonControl control(100);
  int iterations = 0;
  ASSERT_EQ(NIiterate(c, loadMode, control, &iterations), OK);
  EXPECT_EQ(loadMode.initMode, 1);
  EXPECT_TRUE(loadMode.initFix);
  EXPECT_EQ(c->mode & (modeDcOp | initFix), modeDcOp | initFix);
}

// The handover from junction initialisation asks for a new order. A linear
// circuit loads the same cells again and keeps the factors in hand, which
// give the solution of a real reorder bit for bit (a solver of the Kundert
// type always reorders). A junction changes its cells, and gmin on the
// pivots changes them in place: both order and factor again. The handover
// is reported as a reorder either way.
TEST(NewtonIteration, HandoverKeepsTheFactorsOfUnchangedCells) {
  struct Case {
    const char* name;
    bool junction;
    double gmin;
    bool kundertType;
    int orders;
  };
  const Case cases[] = {
      {"linear", false, 0.0, false, 1},
      {"linear, reordering solver", false, 0.0, true, 2},
      {"linear with gmin", false, 1e-9, false, 2},
      {"junction", true, 0.0, false, 2},
  };
  std::vector<Real80> reordered;
  for (const Case& k : cases) {
    EngineCircuit c;
    if (k.junction)
      c.junctionBehindConductance(1.0, 1e-3);
    else
      buildDivider(c);
    c.options().fullEventReport = 1;
    ASSERT_EQ(setupCircuit(c), OK);
    ScriptedSolver scripted(c);
    scripted.kundertType = k.kundertType;
    LoadMode loadMode(1, 2);
    NewtonControl control(100);
    control.diagGmin = k.gmin;
    int iterations = 0;
    ASSERT_EQ(NIiterate(c, loadMode, control, &iterations), OK) << k.name;
    EXPECT_EQ(scripted.orderAndFactorCalls, k.orders) << k.name;
    const std::vector<std::string> names = eventNames(c);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Matrix reordered"), 2) << k.name;
    if (!k.junction && k.gmin == 0.0) {
      const std::vector<Real80> solution(c->solution, c->solution + c->nodeCount);
      if (reordered.empty())
        reordered = solution;
      for (std::size_t i = 0; i < solution.size(); ++i)
        EXPECT_EQ(solution[i], reordered[i]) << k.name << " " << i;
    }
  }
}

// A linear circuit has one operating point, whatever the precision and the
// binary128 staging.
TEST(NewtonIteration, ConvOptionsGiveTheSameOperatingPoint) {
  double reference[3] = {};
  for (int conv : {0, 3, 5, 7}) {
    EngineCircuit c;
    buildDivider(c);
    c.add("I", "i1", {"0", "mid"}, 1e-3);
    c.add("R", "r3", {"mid", "out"}, 1.0 / 7);
    c.add("R", "r4", {"out", "0"}, 1.0 / 11);
    c.options().conv = conv;
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = 0;
    ASSERT_EQ(iterate(c, 100, &iterations), OK) << conv;
    const double values[3] = {c.voltage("in"), c.voltage("mid"), c.voltage("out")};
    for (int k = 0; k < 3; ++k) {
      if (conv == 0)
        reference[k] = values[k];
      else
        EXPECT_NEAR(values[k], reference[k], 1e-12 * std::fabs(reference[k])) << conv << " " << k;
    }
    if (conv >= 5) {
      EXPECT_GT(c->statistics->quadModeIterations, 0) << conv;
    }
  }
}

// With option "qpsIterCount" the first iterations of a binary128 call factor
// and solve in 80-bit.
TEST(NewtonIteration, QuadStagingSolvesTheFirstIterationsIn80Bit) {
  for (int qps : {0, 1, 5}) {
    EngineCircuit c;
    buildDivider(c);
    c.options().conv = 5;
    c.options().qpsIterCount = qps;
    ASSERT_EQ(setupCircuit(c), OK);
    int iterations = 0;
    ASSERT_EQ(iterate(c, 100, &iterations), OK);
    EXPECT_EQ(c->statistics->quadModeIterations, 2) << qps;
    EXPECT_EQ(c->statistics->quadSolveIterations, std::max(0, 2 - qps)) << qps;
  }
}

// A diode from a 1 V source through 1 kΩ: the iteration converges to the
// point where the resistor current equals the diode equation.
TEST(NewtonIteration, JunctionCircuitMeetsTheDiodeEquation) {
  EngineCircuit c;
  c.junctionBehindConductance(1.0, 1e-3);
  ASSERT_EQ(setupCircuit(c), OK);
  int iterations = 0;
  LoadMode loadMode(1, 2);
  NewtonControl control(100);
  ASSERT_EQ(NIiterate(c, loadMode, control, &iterations), OK);
  loadMode.initFix = false;
  ASSERT_EQ(NIiterate(c, loadMode, control, &iterations), OK);
  const double vd = c.voltage("a");
  const double resistorCurrent = (1.0 - vd) * 1e-3;
  const double diodeCurrent = 1e-14 * (std::exp(vd / 0.025852) - 1.0);
  EXPECT_NEAR(diodeCurrent, resistorCurrent, 1e-6 * resistorCurrent);
  EXPECT_GT(vd, 0.5);
  EXPECT_LT(vd, 0.7);
}
