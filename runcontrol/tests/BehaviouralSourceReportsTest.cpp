// What the behavioural source B tells the run's reports, asked by name as a
// script asks: its model audit, its load weight from the cost of its
// expression, and the quantities its expression tracks, listed in the
// convergence report as internal nodes of the instance.
#include <cstdlib>
#include <string>

#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace behavioural_source_reports_test {

using Texts = std::vector<std::string>;

class BehaviouralSourceReports : public RunFixture {
protected:
  // A diode behind 1 MOhm from 100 V given too few iterations to converge,
  // and a source limiting the diode's voltage to 0.3 V.
  void runLimited(int convDiag) {
    run(requestFor("tracked", "diode behind a megohm, a limited copy of its voltage\n"
                              "V1 in 0 100\n"
                              "R1 in a 1meg\n"
                              "D1 a 0 dmod\n"
                              ".model dmod D is=1e-14\n"
                              "B1 b 0 V=limit(V(a), 0, 0.3)\n"
                              "R2 b 0 1k\n"
                              ".options itl1=8 dcopSequence=none advConvReport convDiag=" +
                                  std::to_string(convDiag) + "\n.op\n"));
  }
};

std::string lineStarting(const Texts& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0)
      return line;
  return std::string();
}

TEST_F(BehaviouralSourceReports, AuditOfADivisionByANodeVoltage) {
  ASSERT_EQ(run(requestFor("audit", "audit\n"
                                    "V1 in 0 1\n"
                                    "R1 in out 1k\n"
                                    "R2 out 0 1k\n"
                                    "B1 b 0 V=1/V(out)\n"
                                    "R3 b 0 1k\n"
                                    "B2 c 0 V=2*V(out)\n"
                                    "R4 c 0 1k\n"
                                    ".op\n")),
            0);
  const Texts findings = callQuery("SimulationAudit").texts;
  ASSERT_EQ(findings.size(), 1u) << "only the division is a finding";
  EXPECT_EQ(findings[0].rfind("B1;", 0), 0u) << findings[0];
  EXPECT_NE(findings[0].find("Divide"), std::string::npos) << findings[0];
}

// The weight of each instance is the last field of its load-time line: the
// longer expression weighs more, and neither is the least weight.
TEST_F(BehaviouralSourceReports, LoadWeightFromTheExpression) {
  ASSERT_EQ(run(requestFor("weight", "weight\n"
                                     "V1 in 0 1\n"
                                     "R1 in 0 1k\n"
                                     "B1 a 0 V=V(in)\n"
                                     "R2 a 0 1k\n"
                                     "B2 b 0 V=exp(V(in))*sin(V(in))+V(in)*V(in)*V(in)/(1+V(in)*V(in))\n"
                                     "R3 b 0 1k\n"
                                     ".op\n")),
            0);
  const Texts loads = callQuery("GetInstanceLoadTimes").texts;
  const std::string shortLine = lineStarting(loads, "ASRC;B1;");
  const std::string longLine = lineStarting(loads, "ASRC;B2;");
  ASSERT_FALSE(shortLine.empty());
  ASSERT_FALSE(longLine.empty());
  const double shortWeight = std::atof(shortLine.substr(shortLine.rfind(';') + 1).c_str());
  const double longWeight = std::atof(longLine.substr(longLine.rfind(';') + 1).c_str());
  EXPECT_GT(shortWeight, 0.05);
  EXPECT_GT(longWeight, shortWeight);
}

// With "convDiag" 2 the limit is a tracked quantity of the source, listed as
// its internal node "limit_1" with the limit's branch at each iteration (2:
// the upper limit holds); the source itself is listed with its value, 0.3.
// Without it the source has no internal nodes.
TEST_F(BehaviouralSourceReports, TrackedQuantitiesInTheConvergenceReport) {
  runLimited(2);
  EXPECT_EQ(callQuery("GetConvergenceDevNames").texts, (Texts{"B1", "B1#limit_1", "D1"}));
  const QueryAnswer limit = callQuery("GetInstanceConvergenceInfo", {texts({"B1#limit_1"}), reals({}), reals({1})});
  ASSERT_EQ(limit.reals.size(), 7u) << "iterations 2 to 8";
  for (double branch : limit.reals)
    EXPECT_EQ(branch, 2.0);
  const QueryAnswer source = callQuery("GetInstanceConvergenceInfo", {texts({"B1"}), reals({}), reals({1})});
  ASSERT_EQ(source.reals.size(), 7u);
  for (double value : source.reals)
    EXPECT_NEAR(value, 0.3, 1e-12);

  runLimited(1);
  EXPECT_EQ(callQuery("GetConvergenceDevNames").texts, (Texts{"B1", "D1"}));
}

} // namespace behavioural_source_reports_test
