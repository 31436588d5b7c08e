// A run that pauses at a set time keeps its circuit, leaves a data file of
// the points so far, and continues to the end on resume, its data file then
// holding the points of an uninterrupted run.
#include <cmath>

#include "runcontrol/SimulationRun.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace {

using PauseResume = RunFixture;

constexpr const char* kRc = "rc step\n"
                            "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                            "R1 in out 1k\n"
                            "C1 out 0 1u\n"
                            ".tran 20u 5m\n";

TEST_F(PauseResume, PausedRunContinuesToTheEnd) {
  RunRequest request = requestFor("whole", kRc);
  ASSERT_EQ(run(request), RunCompleted);
  const std::vector<double> whole = rawFile("whole")["out"];
  TearDown();

  request = requestFor("paused", kRc);
  Simulation* simulation = createCurrentSimulation(request);
  simulation->pauseAt = 2e-3;
  ASSERT_EQ(runSimulation(simulation, false, false, messages), RunPaused) << messages.text();
  EXPECT_EQ(simulation->getRunState(), StatePaused);
  EXPECT_FALSE(simulation->running) << "the run is no longer executing";
  EXPECT_NE(listFile("paused").find("Starting Transient analysis"), std::string::npos);
  EXPECT_EQ(listFile("paused").find("Run statistics"), std::string::npos) << "a paused run is not concluded";
  // While the run waits, its data file holds every point up to the pause.
  const RawFileContents sofar = rawFile("paused");
  ASSERT_FALSE(sofar.variables.empty());
  const std::vector<double>& times = sofar.values[0];
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.back(), 2e-3);
  EXPECT_LT(times.back(), 2.1e-3);
  ASSERT_EQ(sofar["out"].size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_NEAR(sofar["out"][i], whole[i], 1e-12) << i;

  ASSERT_EQ(simulation->resume(messages), RunCompleted) << messages.text();
  EXPECT_EQ(simulation->getRunState(), StateComplete);
  EXPECT_EQ(simulation->resume(messages), 0) << "nothing left to resume";
  const RawFileContents raw = rawFile("paused");
  ASSERT_EQ(raw["out"].size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i)
    EXPECT_NEAR(raw["out"][i], whole[i], 1e-12) << i;
  EXPECT_NE(listFile("paused").find("Run statistics"), std::string::npos);
}

TEST_F(PauseResume, AbortRequestEndsTheRunAsAFailure) {
  RunRequest request = requestFor("aborted", kRc);
  Simulation* simulation = createCurrentSimulation(request);
  simulation->requestAbort();
  EXPECT_TRUE(simulation->pauseRequested) << "an abort is also a pause request";
  EXPECT_EQ(runSimulation(simulation, false, false, messages), RunFailed);
  EXPECT_FALSE(simulation->inProgress);
}

} // namespace
