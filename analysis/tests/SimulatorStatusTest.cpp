// Tests of the status interface: the current object and its suspension, the
// status window's deletion, and the console's lines.
#include <gtest/gtest.h>

#include <string>

#include "analysis/reports/SimulatorStatusConsole.h"
#include "analysis/reports/SimulatorStatusInterface.h"

namespace {

class CountingStatus : public SimulatorStatusInterface {
public:
  void showWindow() override { ++shown; }
  void runFinished() override { ++finished; }
  int shown = 0;
  int finished = 0;
};

CountingStatus* lastMade = nullptr;

SimulatorStatusInterface* makeCounting(const YString&) { return lastMade = new CountingStatus; }

} // namespace

TEST(SimulatorStatus, CurrentObjectIsMadeByKindSuspendedAndRestored) {
  EXPECT_EQ(getCurrentStatus(), inertStatusObject());
  {
    StatusObjectMakerRegistration window(0, makeCounting);
    createStatusObject(0, "");
  }
  ASSERT_EQ(getCurrentStatus(), lastMade);
  showStatusWindow();
  EXPECT_EQ(lastMade->shown, 1);

  SimulatorStatusInterface* saved = nullptr;
  suspendStatusObject(&saved);
  EXPECT_EQ(saved, lastMade);
  suspendStatusObject(&saved); // a second suspension keeps the first saved object
  EXPECT_EQ(saved, lastMade);
  showStatusWindow(); // reaches the inert object
  EXPECT_EQ(lastMade->shown, 1);
  restoreStatusObject(&saved);
  notifyRunFinished();
  EXPECT_EQ(lastMade->finished, 1);

  createStatusObject(1, ""); // replaces (and deletes) the counting object
  EXPECT_NE(dynamic_cast<SimulatorStatusConsole*>(getCurrentStatus()), nullptr);
  createStatusObject(0, ""); // no window maker: an inert object of its own
  EXPECT_NE(getCurrentStatus(), inertStatusObject());
  destroyStatusObjects();
  EXPECT_EQ(getCurrentStatus(), inertStatusObject());
}

// The status window goes after the status object that shows on it, and once.
TEST(SimulatorStatus, TheWindowIsDeletedAfterTheStatusObject) {
  static std::string order;
  struct Recording : SimulatorStatusInterface {
    ~Recording() override { order += "status "; }
  };
  const StatusObjectMakerRegistration maker(0, [](const YString&) -> SimulatorStatusInterface* {
    return new Recording;
  });
  createStatusObject(0, "");
  EXPECT_FALSE(hasStatusWindow());
  installStatusWindow([] { order += "window "; });
  EXPECT_TRUE(hasStatusWindow());
  destroyStatusObjects();
  destroyStatusObjects();
  EXPECT_EQ(order, "status window ");
  EXPECT_FALSE(hasStatusWindow());
  EXPECT_EQ(getCurrentStatus(), inertStatusObject());
}

TEST(SimulatorStatus, ConsoleLines) {
  SimulatorStatusConsole console;
  testing::internal::CaptureStdout();
  console.start(0.2);
  console.beginAnalysisTimed("Transient", "Time", 1e-3);
  console.setDcopMode("JI-Iteration");
  console.setProgress(5e-4, 1e-6, 1e-3);
  console.setProgress(6e-4, 1e-6, 1e-3); // within 0.1 s of the last: not shown
  console.beginAnalysis("AC", "Frequency");
  console.runFinished();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Running Transient analysis. Finishes at 1m" + std::string(14, ' ') + "\n" +
                     "Operating point mode: JI-Iteration\n" + "Time: 500u" + std::string(24, ' ') + "\n" +
                     std::string(25, ' ') + "Time step: 1u" + std::string(11, ' ') + "\n" +
                     "Running AC analysis" + std::string(21, ' ') + "\n\n");
}

// A sweep without a time step writes only the position.
TEST(SimulatorStatus, ProgressWithoutTimeStep) {
  SimulatorStatusConsole console;
  console.beginAnalysis("DC Sweep", "Voltage");
  testing::internal::CaptureStdout();
  console.setProgress(2.5, -1.0, 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voltage: 2.5" + std::string(24, ' ') + "\n");
}
