// The saved solution of a multi-point run: seeding of the step history, copies
// in and out, and re-sizing when a later circuit is larger.
#include "kernel/SavedSolutionState.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/tests/TestCircuit.h"
#include "kernel/tests/SizedTestSolver.h"

namespace {

// Gives a test circuit `n` equations, `states` state words and owned vectors.
class SizedCircuit {
public:
  // Each vector has n + 1 cells: cell 0 for ground, then one per equation.
  SizedCircuit(int n, int states, bool quad) : rhs(n + 1), solution(n + 1), rhsQuad(n + 1), solutionQuad(n + 1) {
    // The solver that came with the circuit has to be deleted before its pointer is replaced, or
    // it would leak. The new one reports n as the matrix size.
    delete c->solver;
    c->solver = new SizedTestSolver(n);
    c->rhs = rhs.data();
    c->solution = solution.data();
    if (quad) {
      c->rhsQuad = rhsQuad.data();
      c->solutionQuad = solutionQuad.data();
    }
    c->numStates = states;
    for (int s = 0; s < 2; ++s) {
      stateVectors[s].assign(states, 0.0);
      // The circuit points into these vectors, so tests may change their contents but not grow
      // them.
      c->states[s] = stateVectors[s].data();
    }
  }
  ~SizedCircuit() {
    // The body of the destructor runs while the vectors still exist. They are destroyed before c,
    // so the circuit must let go of them here.
    c->rhs = c->solution = nullptr;
    c->rhsQuad = c->solutionQuad = nullptr;
    c->states[0] = c->states[1] = nullptr;
  }

  TestCircuit c;
  std::vector<Real80> rhs, solution;
  std::vector<Quad> rhsQuad, solutionQuad;
  std::vector<double> stateVectors[2];
};

TEST(SavedSolutionState, EmptyRecordLeavesTheCircuitAlone) {
  SavedSolutionState saved;
  // -1 marks a record that has saved nothing; a circuit without states gives 0 instead.
  EXPECT_EQ(saved.numStates, -1);
  EXPECT_EQ(saved.stepSize, -1.0);
  EXPECT_FALSE(saved.historyValid);
  SizedCircuit k(3, 2, false);
  // Markers that a restore from an empty record must leave as they are.
  k.solution[1] = 7;
  k.c->previousSteps[0] = 1e-3;
  saved.restore(k.c);
  EXPECT_EQ(k.solution[1], 7);
  EXPECT_EQ(k.c->previousSteps[0], 1e-3);
}

TEST(SavedSolutionState, SaveAndRestoreSolutionStatesAndQuadCopy) {
  SizedCircuit k(3, 2, true);
  for (int i = 0; i <= 3; ++i) {
    k.rhs[i] = 0.5L * i;
    // Thirds have no exact binary form, so a copy that went through a narrower type would not
    // compare equal afterwards.
    k.rhsQuad[i] = static_cast<Quad>(i) / 3;
  }
  // The new contents have the same length, so the vector keeps its storage and c->states[0] stays
  // valid.
  k.stateVectors[0] = {1, 2};
  k.stateVectors[1] = {3, 4};
  SavedSolutionState saved;
  saved.save(k.c);
  ASSERT_NE(saved.solutionQuad, nullptr);
  EXPECT_EQ(saved.numStates, 2);
  k.stateVectors[0] = {0, 0};
  k.stateVectors[1] = {0, 0};
  saved.restore(k.c);
  for (int i = 0; i <= 3; ++i) {
    // save reads rhs and rhsQuad, while restore writes solution and solutionQuad, which were zero
    // until now.
    EXPECT_EQ(k.solution[i], 0.5L * i);
    EXPECT_TRUE(k.solutionQuad[i] == static_cast<Quad>(i) / 3);
  }
  EXPECT_EQ(k.stateVectors[0], (std::vector<double>{1, 2}));
  EXPECT_EQ(k.stateVectors[1], (std::vector<double>{3, 4}));
}

TEST(SavedSolutionState, NoQuadCopyOrStatesWhenTheCircuitHasNone) {
  SizedCircuit k(2, 0, false);
  SavedSolutionState saved;
  saved.save(k.c);
  EXPECT_EQ(saved.solutionQuad, nullptr);
  EXPECT_EQ(saved.numStates, 0);
  EXPECT_EQ(saved.states[0], nullptr);
  EXPECT_EQ(saved.states[1], nullptr);
}

struct HistoryCase {
  double stepSize;
  bool valid;
  double expected[7];
};

TEST(SavedSolutionState, StepSizeSeedsTheHistory) {
  // A step of 0 gives a history of 0 followed by ones, a positive step fills all seven entries,
  // and -1, the default, seeds nothing. The expected values of the last case are not looked at.
  const HistoryCase cases[] = {
      {0.0, true, {0, 1, 1, 1, 1, 1, 1}},
      {2.5e-3, true, {2.5e-3, 2.5e-3, 2.5e-3, 2.5e-3, 2.5e-3, 2.5e-3, 2.5e-3}},
      {-1.0, false, {}},
  };
  for (const HistoryCase& h : cases) {
    SizedCircuit k(1, 0, false);
    // 9.0 is in none of the expected histories, so it shows whether restore wrote to the circuit.
    k.c->previousSteps[0] = 9.0;
    k.c->timeStep = 9.0;
    SavedSolutionState saved;
    saved.stepSize = h.stepSize;
    saved.save(k.c);
    EXPECT_EQ(saved.historyValid, h.valid) << h.stepSize;
    saved.restore(k.c);
    if (h.valid) {
      for (int i = 0; i < 7; ++i)
        EXPECT_EQ(k.c->previousSteps[i], h.expected[i]) << h.stepSize << " at " << i;
      // restore also sets the current time step, from entry 0 of the history.
      EXPECT_EQ(k.c->timeStep, h.expected[0]);
    } else {
      EXPECT_EQ(k.c->previousSteps[0], 9.0);
      EXPECT_EQ(k.c->timeStep, 9.0);
    }
  }
}

TEST(SavedSolutionState, LaterSavesCopyTheCircuitHistory) {
  SizedCircuit k(1, 0, false);
  SavedSolutionState saved;
  saved.stepSize = 1.0;
  // The first save seeds the history from stepSize. The second must take the circuit's steps
  // instead, or entry 0 would still be 1.0.
  saved.save(k.c);
  k.c->previousSteps[0] = 4e-9;
  k.c->previousSteps[6] = 5e-9;
  saved.save(k.c);
  EXPECT_EQ(saved.previousSteps[0], 4e-9);
  EXPECT_EQ(saved.previousSteps[6], 5e-9);
}

TEST(SavedSolutionState, ALargerCircuitResizesTheRecord) {
  SavedSolutionState saved;
  {
    // The small circuit is gone before the record is used again, so the record must own its
    // copies.
    SizedCircuit small(2, 1, false);
    saved.save(small.c);
  }
  SizedCircuit large(50, 40, true);
  for (int i = 0; i <= 50; ++i) {
    large.rhs[i] = i;
    large.rhsQuad[i] = i;
  }
  for (int s = 0; s < 40; ++s)
    large.stateVectors[0][s] = s;
  saved.save(large.c);
  // 50 equations and the ground cell.
  EXPECT_EQ(saved.numCells, 51);
  EXPECT_EQ(saved.numStates, 40);
  ASSERT_NE(saved.solutionQuad, nullptr) << "quad copy made when quad arrays appear";
  // Cleared so that the 39 checked below can only come from the record.
  large.stateVectors[0].assign(40, 0.0);
  saved.restore(large.c);
  EXPECT_EQ(large.solution[50], 50);
  EXPECT_TRUE(large.solutionQuad[50] == 50);
  EXPECT_EQ(large.stateVectors[0][39], 39);

  // Restoring into a smaller circuit copies only what fits.
  SizedCircuit smaller(3, 2, false);
  // The record has 51 cells, 40 states and a quad copy; this circuit has 4 cells, 2 states and was
  // given no quad arrays. Copying by the record's sizes would run past its vectors.
  saved.restore(smaller.c);
  EXPECT_EQ(smaller.solution[3], 3);
  EXPECT_EQ(smaller.stateVectors[0][1], 1);
}

} // namespace
