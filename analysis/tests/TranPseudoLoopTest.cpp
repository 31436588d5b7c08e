// The pseudo-transient operating point through the real transient time loop:
// the method's stretches ramp the sources up with time, and the DC solve after
// the ramp gives the operating point of the circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/oppoint/OperatingPoint.h"
#include "analysis/oppoint/PseudoTransient.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranPseudoLoop.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// 100 V through 1 MOhm into a junction; only the pseudo-transient stage is
// tried, and the plain solve from zero within 6 iterations does not converge.
TEST(TranPseudoLoop, OperatingPointStageRunsTheTimeLoopUpTheRamp) {
  ASSERT_TRUE(CKTpseudoTransientAvailable());
  RecordingRunControl control;
  EngineCircuit c;
  c.junctionBehindConductance(100.0, 1e-6);
  c.options().dcopSequence = "PTA";
  c.options().ptaOutputVecs = 1;
  ASSERT_EQ(setupCircuit(c), OK);
  const int pointsBefore = c->statistics->transientPoints;
  ASSERT_EQ(runOperatingPoint(c, nullptr, nullptr, 1, 6, 2, false), OK);

  const double vd = c.voltage("a");
  EXPECT_NEAR(1e-14 * std::expm1(vd / 0.025852) + c->gmin * vd, (100.0 - vd) * 1e-6, 1e-9 * (100.0 - vd) * 1e-6);
  EXPECT_EQ(control.status.modes, (std::vector<std::string>{"JI-Iteration", "Pseudo Transient", "Done"}));
  EXPECT_EQ(c->statistics->transientPoints, pointsBefore) << "the method's own points are not counted";
  EXPECT_GT(c->statistics->ptaIterations, 0);

  // The stretch's points, in the method's own group: the source follows the
  // ramp, 100 V x time / ptaRampTime, up to the ramp's end.
  const double ramp = c.options().ptaRampTime;
  ASSERT_GT(control.points.size(), 5u);
  const std::size_t in = static_cast<std::size_t>(c.node("in") - 1);
  double previous = 0;
  for (const WrittenPoint& p : control.points) {
    EXPECT_GT(p.x, previous) << "time grows";
    previous = p.x;
    EXPECT_NEAR(p.values.at(in), 100.0 * std::min(p.x / ramp, 1.0), 1e-6) << "t=" << p.x;
  }
  EXPECT_GE(control.points.back().x, ramp * (1 - 1e-12)) << "the first stretch runs to the ramp's end";
}

// The entry itself, on a transient job of the test's own: a positive budget
// of Newton iterations ends the loop with 26 once it is spent; without one
// the loop runs to the stop time.
TEST(TranPseudoLoop, IterationBudgetEndsTheLoop) {
  for (int budget : {0, 5}) {
    SCOPED_TRACE(budget);
    RecordingRunControl control;
    EngineCircuit c;
    c.junctionBehindConductance(1.0, 1e-3);
    ASSERT_EQ(setupCircuit(c), OK);
    TRANan job(c);
    job.stepParams.tstop = 1e-3;
    job.stepParams.tstep = 1e-5;
    job.stepParams.maxStep = 2e-5;
    job.stepParams.floorStep = 1e-18;
    job.stepParams.setMinStep(1e-12);
    job.stepParams.method = 1;
    job.stepParams.maxOrder = 2;
    c->currentJob = &job;
    const int iterations = c->statistics->totalIterations;
    const int result = CKTtranRunPseudo(c, nullptr, nullptr, true, budget, true);
    c->currentJob = nullptr;
    if (budget > 0) {
      EXPECT_EQ(result, E_ITERLIM);
      EXPECT_LT(static_cast<double>(c->time), 1e-3);
      EXPECT_GT(c->statistics->totalIterations - iterations, budget);
    } else {
      EXPECT_EQ(result, OK);
      EXPECT_EQ(static_cast<double>(c->time), 1e-3);
    }
  }
}

} // namespace
