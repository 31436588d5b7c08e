// A run tells its status object when it starts, with the user option
// "StatusUpdatePeriod" as the update period; a quiet read tells it nothing.
#include <vector>

#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/UserOptions.h"
#include "runcontrol/SimulationRun.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace status_update_period_test {

using StatusUpdatePeriod = RunFixture;

class StartedStatus : public SimulatorStatusInterface {
public:
  void start(double updatePeriod) override { periods.push_back(updatePeriod); }
  std::vector<double> periods;
};

TEST_F(StatusUpdatePeriod, TheRunStartPassesTheOption) {
  const struct {
    const char* setting;
    bool quiet;
    std::vector<double> periods;
  } cases[] = {{"", false, {0.2}}, {"0.5", false, {0.5}}, {"0.5", true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    sp_SetUserOption("StatusUpdatePeriod", c.setting);
    StartedStatus status;
    Simulation simulation(requestFor("divider", "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.op\n"), &status);
    EXPECT_TRUE(readNetlist(&simulation, c.quiet, messages)) << messages.text();
    EXPECT_EQ(status.periods, c.periods);
  }
  sp_SetUserOption("StatusUpdatePeriod", "");
}

} // namespace status_update_period_test
