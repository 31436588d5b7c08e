// The analyses' stop poll between points: abort and pause requests, the pause
// time, and a pause where the analysis cannot resume, which never stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Ckt/SimErrorCode.h"
#include "Fte/Simulation.h"
#include "analysis/engine/AnalysisOutput.h"

namespace {

class StopPoll : public ::testing::Test {
protected:
  void TearDown() override { destroyCurrentSimulation(false); }
  // A poll after the interval of the full check has passed.
  int fullPoll(int canResume, double x) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return stopPoll(nullptr, &simulation, canResume, x);
  }
  int quickPoll(int canResume, double x) { return stopPoll(nullptr, &simulation, canResume, x); }

  Simulation& simulation = *createCurrentSimulation(RunRequest());
};

TEST_F(StopPoll, AnswersOfTheFullCheck) {
  EXPECT_EQ(fullPoll(1, 0.0), OK);
  simulation.pauseAt = 1e-3;
  EXPECT_EQ(fullPoll(1, 0.9e-3), OK);
  EXPECT_EQ(fullPoll(1, 1e-3), 1) << "x at the pause time pauses";
  simulation.pauseAt = 0.0;
  simulation.requestPause();
  EXPECT_EQ(fullPoll(0, 0.0), OK) << "a pause the analysis cannot resume from does not stop it";
  EXPECT_FALSE(simulation.pauseRequested) << "the full check takes the request";
  simulation.requestPause();
  EXPECT_EQ(fullPoll(1, 0.0), 1);
  EXPECT_FALSE(simulation.pauseRequested);
  simulation.requestAbort();
  EXPECT_EQ(fullPoll(0, 0.0), E_USERABORT);
}

TEST_F(StopPoll, QuickAnswersNeverPauseWhereTheAnalysisCannotResume) {
  fullPoll(1, 0.0);
  simulation.requestPause();
  EXPECT_EQ(quickPoll(0, 0.0), OK);
  EXPECT_TRUE(simulation.pauseRequested) << "left for the full check";
  EXPECT_EQ(quickPoll(1, 0.0), 1);
  simulation.requestAbort();
  EXPECT_EQ(quickPoll(0, 0.0), E_USERABORT);
}

TEST_F(StopPoll, NoSimulationGoesOn) { EXPECT_EQ(stopPoll(nullptr, nullptr, 1, 0.0), OK); }

} // namespace
