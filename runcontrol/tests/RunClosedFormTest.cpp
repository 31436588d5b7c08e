// Netlists run end to end, their data files read back and checked against
// closed forms: a resistive divider's operating point and an RC step.
#include <cmath>

#include "runcontrol/tests/support/RunFixture.h"

namespace {

using RunClosedForm = RunFixture;

// 10 V over 1 kΩ and 3 kΩ: 7.5 V between them and 2.5 mA through both.
TEST_F(RunClosedForm, DividerOperatingPoint) {
  ASSERT_EQ(run(requestFor("divider", "divider\n"
                                      "V1 in 0 10\n"
                                      "R1 in mid 1k\n"
                                      "R2 mid 0 3k\n"
                                      ".op\n")),
            0)
      << messages.text() << console;
  const RawFileContents raw = rawFile("divider");
  EXPECT_EQ(raw.plotName, "Operating Point");
  ASSERT_EQ(raw["mid"].size(), 1u);
  EXPECT_NEAR(raw["mid"][0], 7.5, 1e-9);
  EXPECT_NEAR(raw["in"][0], 10.0, 1e-9);
  EXPECT_NEAR(raw["R1#p"][0], 2.5e-3, 1e-12) << "current into the resistor's first terminal";
  EXPECT_NEAR(raw["R2#p"][0], 2.5e-3, 1e-12);
  EXPECT_NEAR(raw["V1#p"][0], -2.5e-3, 1e-12);
}

// A 1 V step into 1 kΩ and 1 µF: out = 1 - exp(-t / 1 ms); the capacitor's
// current is (1 - out) / 1 kΩ; the current out of each terminal pair's
// second terminal is minus that into its first.
TEST_F(RunClosedForm, RcStepTransient) {
  ASSERT_EQ(run(requestFor("rc", "rc step\n"
                                 "V1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                                 "R1 in out 1k\n"
                                 "C1 out 0 1u\n"
                                 ".tran 20u 5m\n")),
            0)
      << messages.text() << console;
  const RawFileContents raw = rawFile("rc");
  EXPECT_EQ(raw.plotName, "Transient Analysis");
  EXPECT_EQ(raw.variables[0].name, "Time");
  const std::vector<double>& time = raw["Time"];
  ASSERT_GT(time.size(), 20u);
  EXPECT_NEAR(time.back(), 5e-3, 1e-12);
  const std::vector<double>& out = raw["out"];
  const std::vector<double>& into = raw["R1#p"];
  const std::vector<double>& outOf = raw["R1#n"];
  for (std::size_t i = 0; i < time.size(); ++i) {
    EXPECT_GE(time[i], i ? time[i - 1] : 0.0);
    EXPECT_EQ(outOf[i], -into[i]) << "at " << time[i];
    if (time[i] < 1e-5)
      continue;
    EXPECT_NEAR(out[i], 1.0 - std::exp(-time[i] / 1e-3), 5e-3) << "at " << time[i];
    EXPECT_NEAR(into[i], (1.0 - out[i]) / 1e3, 1e-8) << "at " << time[i];
  }
}

} // namespace
