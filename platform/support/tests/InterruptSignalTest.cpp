// SIGINT sets the interrupt flag instead of ending the process; taking the
// flag clears it, and a second signal sets it again.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/support/InterruptSignal.h"

TEST(InterruptSignal, SignalSetsTheFlagOnceTaken) {
  sp_InstallInterruptHandler();
  EXPECT_FALSE(takeInterruptFlag());
  for (int round = 0; round < 2; ++round) {
    std::raise(SIGINT);
    EXPECT_TRUE(takeInterruptFlag());
    EXPECT_FALSE(takeInterruptFlag());
  }
  std::signal(SIGINT, SIG_DFL);
}
