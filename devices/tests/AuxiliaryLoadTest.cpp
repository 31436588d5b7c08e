// Tests of the auxiliary load passes: the AC load solved through the complex
// solvers, the "uic" initial conditions, the history reset and the reloads of
// one instance or model after a sweep step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "loadservices/SimEventLog.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/load/AuxiliaryLoads.h"
#include "devices/tests/LoadPassTestCircuit.h"

using namespace load_test;

// 1 mA into 1 kΩ in parallel with a 2 mS transconductance driven by its own
// node: v = 1e-3 / (1e-3 + 2e-3) = 1/3 V, with either complex solver.
TEST(AuxiliaryLoads, AcLoadSolvesThroughTheComplexSolvers) {
  for (const char* solver : {"klu", "ksparse"}) {
    LoadCircuit c(1);
    c.add("LR", "r1", {1, 0}, 1e-3);
    c.add("LG", "g1", {1, 0, 1, 0}, 2e-3);
    c.add("LI", "i1", {0, 1}, 1e-3);
    c.options().spSolver = solver;
    c->analysisMode = 3;
    ASSERT_EQ(setupCircuit(c), OK);
    // Both vectors start with junk, ground's entry 0 included, so a load that added to old
    // contents instead of clearing them first would miss the zeros and the 1/3 V below.
    for (int i = 0; i <= 1; ++i) {
      c->rhs[i] = 9;
      c->rhsImag[i] = 9;
    }
    ASSERT_EQ(CKTacLoad(c), OK);
    // Checked before the solve, because solveComplex leaves the solution in rhs and rhsImag, over
    // the loaded values.
    EXPECT_EQ(c->rhsImag[0], 0);
    EXPECT_EQ(c->rhsImag[1], 0);
    int reordered = 0;
    ASSERT_EQ(c->solver->orderAndFactorComplex(c->matrix, 1e-13, 1e-3, &reordered), OK) << solver;
    c->solver->solveComplex(c->matrix, c->rhs, c->rhsImag);
    EXPECT_NEAR(static_cast<double>(c->rhs[1]), 1.0 / 3.0, 1e-15) << solver;
    EXPECT_NEAR(static_cast<double>(c->rhsImag[1]), 0.0, 1e-18) << solver;
  }
}

// The RC low-pass in its Norton form: 1 mA into 1 kΩ parallel to a batched
// 1 µF capacitor gives V = IR / (1 + jωRC), so |V| = IR / sqrt(1 + (ωRC)^2) and
// the phase is -atan(ωRC), below, at and above the corner ω = 1 / RC.
TEST(AuxiliaryLoads, RcLowPassMagnitudeAndPhaseThroughTheComplexSolvers) {
  constexpr double resistance = 1e3;
  constexpr double capacitance = 1e-6;
  constexpr double current = 1e-3;
  for (const char* solver : {"klu", "ksparse"})
    for (double omega : {100.0, 1000.0, 1e5}) {
      SCOPED_TRACE(std::string(solver) + " omega " + std::to_string(omega));
      LoadCircuit c(1);
      c.add("LR", "r1", {1, 0}, 1.0 / resistance);
      c.add("LI", "i1", {0, 1}, current);
      int cap = -1;
      ASSERT_EQ(devif_AddCapacitor(c, 1, 0, capacitance, &cap, "c1"), OK);
      c.options().spSolver = solver;
      c->analysisMode = 3;
      ASSERT_EQ(setupCircuit(c), OK);
      // The frequency must be in place before CKTacLoad, which uses it to form the capacitor's
      // imaginary entry ωC.
      c->omega = omega;
      ASSERT_EQ(CKTacLoad(c), OK);
      int reordered = 0;
      ASSERT_EQ(c->solver->orderAndFactorComplex(c->matrix, 1e-13, 1e-3, &reordered), OK);
      c->solver->solveComplex(c->matrix, c->rhs, c->rhsImag);
      const double re = static_cast<double>(c->rhs[1]);
      const double im = static_cast<double>(c->rhsImag[1]);
      // At ω = 1000 this is 1000 * 1e3 * 1e-6 = 1, the corner: magnitude 1 / sqrt(2) = 0.707 V and
      // phase -π/4. The other two frequencies give 0.1 and 100.
      const double wrc = omega * resistance * capacitance;
      const double magnitude = current * resistance / std::sqrt(1.0 + wrc * wrc);
      // The tolerance scales with the magnitude, which falls from about 0.995 V to 0.01 V over the
      // three frequencies.
      EXPECT_NEAR(std::hypot(re, im), magnitude, 1e-13 * magnitude);
      EXPECT_NEAR(std::atan2(im, re), -std::atan(wrc), 1e-13);
    }
}

TEST(AuxiliaryLoads, FailingAcLoadStopsThePass) {
  LoadCircuit c(1);
  c.add("LR", "r1", {1, 0}, 1e-3);
  LinInstance& failing = fields(c.add("P1", "p1", {1, 0}));
  c.add("P0", "p0", {1, 0});
  c->analysisMode = 3;
  ASSERT_EQ(setupCircuit(c), OK);
  // Planted only after setupCircuit has succeeded, so it is the AC load that meets the failure.
  failing.status = E_BADPARM;
  passLog().clear();
  EXPECT_EQ(CKTacLoad(c), E_BADPARM);
  // P0 has no entry: the pass returned P1's code without going on to it.
  EXPECT_EQ(passLog(), std::vector<std::string>{"ac:P1"});
}

// Node 1 has both an initial condition and a nodeset, node 2 a nodeset alone and node 3 neither,
// which covers the three outcomes in one pass.
TEST(AuxiliaryLoads, InitialConditionsWinOverNodesets) {
  LoadCircuit c(3);
  c.add("LR", "r1", {1, 2}, 1.0);
  c.add("LR", "r2", {3, 0}, 1.0);
  c.add("P0", "p0", {1, 0});
  ASSERT_EQ(setupCircuit(c), OK);
  CKTnode* both = c.nodeRecord("1");
  // The flags sit on the node itself, the values in the record that ensureRare returns; a test has
  // to set both.
  both->icGiven = both->nodesetGiven = 1;
  both->ensureRare().icValue = 2.0;
  both->ensureRare().nodesetValue = 5.0;
  CKTnode* nodesetOnly = c.nodeRecord("2");
  nodesetOnly->nodesetGiven = 1;
  nodesetOnly->ensureRare().nodesetValue = 4.0;
  // A leftover value on the node with no condition, which the pass must clear to 0.
  c->rhs[3] = 7;
  passLog().clear();
  EXPECT_EQ(CKTsetInitialConditions(c), OK);
  EXPECT_EQ(c->rhs[1], 2);
  // An initial condition is written to the solution as well as to rhs; a nodeset reaches rhs only,
  // so solution[2] stays 0.
  EXPECT_EQ(c->solution[1], 2);
  EXPECT_EQ(c->rhs[2], 4);
  EXPECT_EQ(c->solution[2], 0);
  EXPECT_EQ(c->rhs[3], 0);
  EXPECT_EQ(passLog(), std::vector<std::string>{"ic:P0"});
}

TEST(AuxiliaryLoads, InitialConditionsStopAtTheFirstFailure) {
  LoadCircuit c(1);
  c.add("LR", "r1", {1, 0}, 1.0);
  LinInstance& failing = fields(c.add("P1", "p1", {1, 0}));
  c.add("P0", "p0", {1, 0});
  ASSERT_EQ(setupCircuit(c), OK);
  failing.status = E_BADPARM;
  passLog().clear();
  EXPECT_EQ(CKTsetInitialConditions(c), E_BADPARM);
  EXPECT_EQ(passLog(), std::vector<std::string>{"ic:P1"});
}

// The two types fail with different codes, so the result shows which one is kept: the later
// E_NOMEM must not replace E_BADPARM, and P0 must still be called after P1 has failed.
TEST(AuxiliaryLoads, ResetHistoryCallsEveryTypeAndKeepsTheFirstFailure) {
  LoadCircuit c(1);
  fields(c.add("P1", "p1", {1, 0})).status = E_BADPARM;
  fields(c.add("P0", "p0", {1, 0})).status = E_NOMEM;
  EXPECT_EQ(CKTresetHistory(c, true), E_BADPARM);
  EXPECT_EQ(passLog(), (std::vector<std::string>{"reset:P1:1", "reset:P0:1"}));
}

// The reloaded instance b stands between a and d, and its model has a successor, so any link left
// cut or moved by the reload shows up in the checks. The first reload fails on purpose: the lists
// must be whole on the error path too.
TEST(AuxiliaryLoads, ReloadOfAGroupLoadedInstanceRestoresTheLists) {
  LoadCircuit c(1);
  DEVmodel* first = c.addModel("GR", "m1");
  DEVmodel* second = c.addModel("GR", "m2");
  DEVinstance* a = c.addInstance(first, "a", {1, 0});
  DEVinstance* b = c.addInstance(first, "b", {1, 0});
  DEVinstance* d = c.addInstance(first, "d", {1, 0});
  c.addInstance(second, "e", {1, 0});
  fields(b).status = E_BADPARM;
  EXPECT_EQ(CKTreloadInstance(c, b, LoadMode(1, 3)), E_BADPARM);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(first->instances, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, d);
  EXPECT_EQ(d->next, nullptr);
  EXPECT_EQ(passLog(), std::vector<std::string>{"group:GR"});

  fields(b).status = 0;
  passLog().clear();
  // One group call serves the whole model with its three instances, and the following model m2
  // must still be linked afterwards.
  EXPECT_EQ(CKTreloadModel(c, first, LoadMode(1, 3)), OK);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(passLog(), std::vector<std::string>{"group:GR"});
}

TEST(AuxiliaryLoads, ReloadOfAnInstanceLoadedDeviceReportsItsFailure) {
  LoadCircuit c(1);
  DEVinstance* a = c.add("P1", "a", {1, 0});
  DEVinstance* b = c.add("P1", "b", {1, 0});
  fields(a).status = E_BADPARM;
  passLog().clear();
  // Only b is loaded, so the failure waiting in its neighbour a does not reach the result.
  EXPECT_EQ(CKTreloadInstance(c, b, LoadMode(1, 3)), OK);
  EXPECT_EQ(passLog(), std::vector<std::string>{"inst:b"});
  passLog().clear();
  EXPECT_EQ(CKTreloadModel(c, a->model, LoadMode(1, 3)), E_BADPARM);
  // Unlike the AC load, the model reload goes on after a failure: b is still loaded, and a's code
  // is returned at the end.
  EXPECT_EQ(passLog(), (std::vector<std::string>{"inst:a", "inst:b"}));
}

// A floating-point failure can arrive as a returned E_FPERROR or as a thrown code 2; both become
// E_ITERLIM plus one event. The event names the instance and line only when a line is set: 4 gives
// "g line: 4", while -1 gives "unknown".
TEST(AuxiliaryLoads, IsolatedFloatingPointFailureLogsItsEvent) {
  struct Case {
    int status;
    int throwCode;
    int line;
    const char* text;
  };
  const Case cases[] = {
      {E_FPERROR, 0, -1, "Device GR Inst: unknown"},
      {E_FPERROR, 0, 4, "Device GR Inst: g line: 4"},
      {0, 2, -1, "Device GR Inst: unknown"},
  };
  for (const Case& k : cases) {
    // A fresh circuit for each case keeps the event list to the single entry compared below.
    LoadCircuit c(1);
    LinInstance& f = fields(c.add("GR", "g", {1, 0}));
    f.status = k.status;
    f.throwCode = k.throwCode;
    f.line = k.line;
    DEVmodel* model = c->modelLists[testDevices().database.findDevice("GR")];
    EXPECT_EQ(CKTloadIsolatedModel(c, &testDevices().gr, model), E_ITERLIM);
    EXPECT_EQ(eventTexts(c), std::vector<std::string>{"1:" + std::string(k.text)});
  }
  LoadCircuit c(1);
  // Code 4, unlike code 2, is not turned into a status: the exception passes through
  // CKTloadIsolatedModel, and the caller has to handle it.
  fields(c.add("GR", "g", {1, 0})).throwCode = 4;
  DEVmodel* model = c->modelLists[testDevices().database.findDevice("GR")];
  EXPECT_THROW(CKTloadIsolatedModel(c, &testDevices().gr, model), QuorvaneException);
}
