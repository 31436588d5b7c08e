// The digital nodes' vectors: made in operating-point, DC sweep and
// transient groups with x values of their own outside an operating point,
// their values written as steps at the times the nodes changed (also
// between the points the analogue vectors keep), held to the end of the
// run, and apart from the group's points in the data file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/results/ResultStore.h"
#include "platform/support/PhysType.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace event_vectors_test {

// A bridge from a pulse into an inverter: "d" rises about 10 ns after the
// pulse crosses 2.5 V at 1.0005 us, and "dn" falls 4 ns after it.
const char* const kCircuit = "pulse into an inverter\n"
                             "V1 in 0 PULSE(0 5 1u 1n 1n 2u 10u)\n"
                             "R1 in 0 1k\n"
                             "A1 in d adc\n"
                             "A2 d dn inv\n"
                             ".model adc adc_bridge in_low=2.5 in_high=2.5 rise_delay=10n fall_delay=20n\n"
                             ".model inv d_inverter rise_delay=3n fall_delay=4n out_res=0\n";

class EventVectors : public RunFixture {
protected:
  const ResultGroup* runWith(const std::string& name, const std::string& lines) {
    const RunRequest request = requestFor(name, std::string(kCircuit) + lines + "\n.end\n");
    EXPECT_EQ(run(request), 0) << messages.text() << console;
    return vec_FindGroup(vec_GetCurrentGroupName());
  }
  static std::vector<double> values(const ResultGroup* group, int index) {
    return group->vectorValues(index).value_or(std::vector<double>());
  }
};

TEST_F(EventVectors, AppearInOperatingPointDcAndTransientGroups) {
  struct Case {
    const char* analysis;
    bool present;
    const char* xName; // the name of the vectors' own x values; null none
    std::vector<double> d;
  };
  const Case cases[] = {
      {".op", true, nullptr, {0.0}},
      {".dc V1 0 5 5", true, "v1", {0.0, 0.0, 1.0}},
      {".tran 1u 2u", true, "time", {0.0, 0.0, 1.0, 1.0}},
      {".ac dec 2 1 10", false, nullptr, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.analysis);
    const ResultGroup* group = runWith("groups" + std::to_string(n++), c.analysis);
    ASSERT_NE(group, nullptr);
    const int d = group->findVector(std::string_view("d"));
    EXPECT_EQ(d >= 0, c.present);
    if (!c.present)
      continue;
    EXPECT_EQ(group->vectors[static_cast<std::size_t>(d)].physType, PT_DIGITAL);
    EXPECT_EQ(values(group, d), c.d);
    const int x = group->vectors[static_cast<std::size_t>(d)].referenceIndex;
    if (!c.xName) {
      EXPECT_EQ(x, -1);
      continue;
    }
    ASSERT_GE(x, 0);
    EXPECT_TRUE(group->vectors[static_cast<std::size_t>(x)].ownReference);
    EXPECT_TRUE(sp_EqualNoCase(group->vectorName(static_cast<std::size_t>(x)), c.xName));
  }
}

TEST_F(EventVectors, ChangesAreStepsAtTheirTimesHeldToTheEnd) {
  const ResultGroup* group = runWith("tran", ".tran 10n 5u");
  ASSERT_NE(group, nullptr);
  const int d = group->findVector(std::string_view("d"));
  const int dn = group->findVector(std::string_view("dn"));
  ASSERT_GE(d, 0);
  ASSERT_GE(dn, 0);
  const std::vector<double> dx = values(group, group->vectors[static_cast<std::size_t>(d)].referenceIndex);
  const std::vector<double> nx = values(group, group->vectors[static_cast<std::size_t>(dn)].referenceIndex);
  EXPECT_EQ(values(group, d), (std::vector<double>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(values(group, dn), (std::vector<double>{1, 1, 0, 0, 1, 1}));
  ASSERT_EQ(dx.size(), 6u);
  ASSERT_EQ(nx.size(), 6u);
  EXPECT_EQ(dx[0], 0.0);
  EXPECT_NEAR(dx[1], 1.0005e-6 + 10e-9, 0.2e-9);
  EXPECT_NEAR(dx[3], 3.0015e-6 + 20e-9, 0.2e-9);
  for (std::size_t k : {1u, 3u}) {
    EXPECT_NEAR(dx[k + 1] - dx[k], 1e-12, 1e-18) << "a change is a step 1 ps wide";
    EXPECT_NEAR(nx[k], dx[k] + (k == 1 ? 4e-9 : 3e-9), 1e-15);
  }
  EXPECT_NEAR(dx[5], 5e-6, 1e-15);
  EXPECT_NEAR(nx[5], 5e-6, 1e-15);

  // The group's points hold the analogue vectors alone.
  const RawFileContents points = rawFile("tran");
  EXPECT_GE(points.find("in"), 0);
  EXPECT_EQ(points.find("d"), -1);
  EXPECT_EQ(points.find("dn"), -1);
}

TEST_F(EventVectors, ChangesBetweenPrintPointsKeepTheirTimes) {
  // Without raw points the analogue vectors keep the print steps alone;
  // the digital nodes still change at their own times.
  const ResultGroup* group = runWith("noraw", ".options noraw\n.tran 1u 5u");
  ASSERT_NE(group, nullptr);
  const std::vector<double> times = values(group, group->referenceVector());
  ASSERT_EQ(times.size(), 6u);
  for (std::size_t k = 0; k < times.size(); ++k)
    EXPECT_NEAR(times[k], 1e-6 * static_cast<double>(k), 1e-15);
  const int d = group->findVector(std::string_view("d"));
  ASSERT_GE(d, 0);
  const std::vector<double> dx = values(group, group->vectors[static_cast<std::size_t>(d)].referenceIndex);
  ASSERT_EQ(dx.size(), 6u);
  EXPECT_NEAR(dx[1], 1.0005e-6 + 10e-9, 0.2e-9);
  EXPECT_NEAR(dx[3], 3.0015e-6 + 20e-9, 0.2e-9);
}

} // namespace event_vectors_test
