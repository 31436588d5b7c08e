// Optimisations run as a user writes them: ".optimiser" and ".optspec" lines
// that fit resistors to target voltages, within their limits, and the sweep
// form "opt" with its report; the results read back through the script
// function "GetOptimiserResults" field by field, and the failure messages.
#include <cmath>
#include <numbers>
#include <string>

#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace optimiser_run_test {

using OptimiserRuns = RunFixture;

// v(out) = 1 V * 1k / (rtop + 1k): 0.25 V at rtop = 3k.
const std::string kDivider = "V1 in 0 1\n"
                             "R1 in out {rtop}\n"
                             "R2 out 0 1k\n";

double number(const std::string& text) { return std::stod(text); }

TEST_F(OptimiserRuns, ADividerIsFittedToItsTargetAndTheResultsReadBackField) {
  EXPECT_FALSE(callQuery("GetOptimiserResults").hasValue) << "no optimisation yet";
  ASSERT_EQ(run(requestFor("divider", "divider\n"
                                      ".optimiser optparams=[rtop] optinitvals=[1k] optminvals=[100] "
                                      "optmaxvals=[100k]\n"
                                      ".optspec measure=\"v(out)\" min=0.249 max=0.251 type=goal\n"
                                      ".param rtop=1k\n" +
                                          kDivider + ".op\n")),
            RunCompleted)
      << messages.text();
  const QueryAnswer answer = callQuery("GetOptimiserResults");
  ASSERT_TRUE(answer.isText);
  // 2 parameters' worth of fields for one parameter and one goal: 2 + 2 + 5.
  ASSERT_EQ(answer.texts.size(), 9u);
  EXPECT_EQ(answer.texts[0], "1");
  EXPECT_EQ(answer.texts[1], "1");
  EXPECT_EQ(answer.texts[2], "0") << "the netlist form keeps no step";
  EXPECT_LT(number(answer.texts[3]), 1e-4) << "fit";
  EXPECT_EQ(answer.texts[4], "1") << "finished";
  EXPECT_EQ(answer.texts[5], "rtop");
  EXPECT_NEAR(number(answer.texts[6]), 3000, 3);
  EXPECT_EQ(answer.texts[7], "v(out)");
  EXPECT_NEAR(number(answer.texts[8]), 0.25, 0.001);
}

TEST_F(OptimiserRuns, TwoResistorsConvergeFromAPoorStartAndLimitsAreKept) {
  // v(a) = 0.6 V and v(b) = 0.2 V over R3 = 1k need ra = rb = 2k.
  const std::string chain = "V1 in 0 1\n"
                            "R1 in a {ra}\n"
                            "R2 a b {rb}\n"
                            "R3 b 0 1k\n"
                            ".param ra=1 rb=1\n"
                            ".op\n";
  const std::string goals = ".optspec measure=\"v(a)\" min=0.599 max=0.601 type=goal\n"
                            ".optspec measure=\"v(b)\" min=0.1995 max=0.2005 type=goal\n";
  ASSERT_EQ(run(requestFor("chain", "chain\n.optimiser optparams=[ra,rb] optinitvals=[100,100k]\n" + goals + chain)),
            RunCompleted)
      << messages.text();
  QueryAnswer answer = callQuery("GetOptimiserResults");
  ASSERT_EQ(answer.texts.size(), 2u * 2 + 2 * 2 + 5);
  EXPECT_EQ(answer.texts[4], "1");
  EXPECT_NEAR(number(answer.texts[6]), 2000, 10);
  EXPECT_NEAR(number(answer.texts[8]), 2000, 10);
  EXPECT_NEAR(number(answer.texts[10]), 0.6, 0.001);
  EXPECT_NEAR(number(answer.texts[12]), 0.2, 0.0005);

  // With ra held below 1.5k the best fit lies on that limit.
  ASSERT_EQ(run(requestFor("limited", "limited\n.optimiser optparams=[ra,rb] optinitvals=[100,100k] "
                                      "optmaxvals=[1.5k]\n" +
                                          goals + chain)),
            RunCompleted);
  answer = callQuery("GetOptimiserResults");
  ASSERT_EQ(answer.texts.size(), 13u);
  EXPECT_LE(number(answer.texts[6]), 1500);
  EXPECT_GT(number(answer.texts[6]), 1400);

  // One parameter whose target (3k) lies past its limit: the search steps over
  // the limit on its way, which is no failed trial, and ends on the limit.
  ASSERT_EQ(run(requestFor("capped", "capped\n.optimiser optparams=[rtop] optinitvals=[1k] optmaxvals=[2.9k]\n"
                                     ".optspec measure=\"v(out)\" min=0.249 max=0.251 type=goal\n"
                                     ".param rtop=1k\n" +
                                         kDivider + ".op\n")),
            RunCompleted);
  answer = callQuery("GetOptimiserResults");
  ASSERT_EQ(answer.texts.size(), 9u);
  EXPECT_NEAR(number(answer.texts[6]), 2900, 5);
}

// A gain stage of gain k drives r into 100n: the DC gain is k, and the gain at
// 1 kHz is k / sqrt(2) when that is the corner, at r = 1 / (2 pi 1k 100n). The
// goals read the labelled AC analysis: its operating point for the DC gain of
// 2, its one point at 1 kHz for sqrt(2) there. Both parameters start about 10
// times off. The gain depends on r squared, so r = -1591.5 fits as well: from
// this start the search finds that one unless r's lower limit holds it back.
TEST_F(OptimiserRuns, AnRCFiltersGainAndCornerConvergeFromAPoorStartWithinTheirLimits) {
  ASSERT_EQ(run(requestFor("rc", "rc\n.optimiser optparams=[k,r] optinitvals=[0.2,15k] optminvals=[0.05,500] "
                                 "optmaxvals=[10,50k]\n"
                                 ".optspec measure=\"v(out)\" op analysis=rc min=1.998 max=2.002 type=goal\n"
                                 ".optspec measure=\"Mag(v(out))\" analysis=rc min=1.4128 max=1.4156 type=goal\n"
                                 ".param k=1 r=1\n"
                                 "V1 in 0 DC 1 AC 1\n"
                                 "E1 mid 0 in 0 {k}\n"
                                 "R1 mid out {r}\n"
                                 "C1 out 0 100n\n"
                                 ".ac lin 1 1k 1k id=rc\n")),
            RunCompleted)
      << messages.text();
  const QueryAnswer answer = callQuery("GetOptimiserResults");
  ASSERT_EQ(answer.texts.size(), 13u);
  EXPECT_EQ(answer.texts[4], "1") << "finished";
  const double k = number(answer.texts[6]);
  const double r = number(answer.texts[8]);
  EXPECT_NEAR(k, 2, 0.002);
  // Within the goals' windows (0.1 % each) the corner, and so r, may move 0.4 %.
  const double rCorner = 1 / (2 * std::numbers::pi * 1e3 * 100e-9);
  EXPECT_NEAR(r, rCorner, rCorner * 0.004);
  EXPECT_NEAR(number(answer.texts[10]), 2, 0.002);
  EXPECT_NEAR(number(answer.texts[12]), std::sqrt(2.0), 0.0014);
  EXPECT_TRUE(k >= 0.05 && k <= 10 && r >= 500 && r <= 50e3) << "k " << k << ", r " << r;
}

TEST_F(OptimiserRuns, AGoalThatCannotBeMeasuredEndsTheOptimisation) {
  EXPECT_EQ(run(requestFor("unmeasured", "unmeasured\n.optimiser optparams=[rtop] optinitvals=[1k]\n"
                                         ".optspec measure=\"v(nosuch)\" max=1\n.param rtop=1k\n" +
                                             kDivider + ".op\n")),
            RunFailed);
  EXPECT_NE(console.find("Optimiser error: Goal 'v(nosuch)' gives no value"), std::string::npos) << console;
  EXPECT_FALSE(callQuery("GetOptimiserResults").hasValue) << "no trial was valued";
}

// A goal with only a lower bound rewards every volt above it, and v(out)
// follows the parameter without end: the search never converges, and both
// forms stop at its trial limit, 200 for one parameter, and say so.
TEST_F(OptimiserRuns, ARunThatNeverConvergesStopsAtItsTrialLimitWithAWarning) {
  const std::string rising = "V1 out 0 {vset}\n"
                             "R1 out 0 1k\n"
                             ".param vset=1\n"
                             ".optspec measure=\"v(out)\" min=1 type=goal\n";
  struct Case {
    const char* name;
    const char* lines;
    const char* warning;
  };
  const Case cases[] = {
      {"netlist", ".optimiser optparams=[vset] optinitvals=[1]\n.op\n",
       "Optimiser stopped without converging after its trial limit"},
      {"sweep", ".dc V1 1 1 1 SWEEP opt optparams=[vset]\n", "Optimiser stopped after 200 trials without converging"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(requestFor(c.name, "rising\n" + rising + c.lines)), RunCompleted);
    EXPECT_NE(console.find("There are warnings. See list file for details"), std::string::npos) << console;
    EXPECT_NE(listFile(c.name).find(c.warning), std::string::npos);
    // A search stopped at its limit has not finished well.
    const QueryAnswer answer = callQuery("GetOptimiserResults");
    ASSERT_GE(answer.texts.size(), 5u);
    EXPECT_EQ(answer.texts[4], "0") << "finished";
  }
}

TEST_F(OptimiserRuns, TheSweepFormConvergesAndReportsItsBestStep) {
  ASSERT_EQ(run(requestFor("swept", "swept\n.optspec measure=\"v(out)\" min=0.249 max=0.251 type=goal\n"
                                    ".param rtop=1k\n" +
                                        kDivider + ".dc V1 1 1 1 SWEEP opt optparams=[rtop] optminvals=100\n")),
            RunCompleted)
      << messages.text();
  const std::string list = listFile("swept");
  const std::size_t report = list.find("Optimiser Results");
  ASSERT_NE(report, std::string::npos) << list;
  EXPECT_NE(list.find("Best result: step ", report), std::string::npos);
  const std::size_t value = list.find("rtop=", report);
  ASSERT_NE(value, std::string::npos);
  EXPECT_NEAR(std::stod(list.substr(value + 5)), 3000, 3);
  // Afterwards the circuit's sweep answers: the trial applied last with the
  // best step and fit.
  const QueryAnswer answer = callQuery("GetOptimiserResults");
  ASSERT_EQ(answer.texts.size(), 7u);
  EXPECT_EQ(answer.texts[0], "1");
  EXPECT_EQ(answer.texts[1], "0");
  EXPECT_GT(number(answer.texts[2]), 1) << "best step";
  EXPECT_LT(number(answer.texts[3]), 1e-4);
  EXPECT_EQ(answer.texts[5], "rtop");
  EXPECT_NEAR(number(answer.texts[6]), 3000, 3);

  // Without a list file the report has nowhere to go: the run still ends well.
  RunRequest unlisted = requestFor("unlisted", "unlisted\n.optspec measure=\"v(out)\" max=0.3\n"
                                               ".param rtop=1k\n" +
                                                   kDivider + ".dc V1 1 1 1 SWEEP opt optparams=[rtop]\n");
  unlisted.listFile = YString();
  EXPECT_EQ(run(unlisted), RunCompleted) << console;
}

TEST_F(OptimiserRuns, SweepFormFailuresNameTheirCause) {
  struct Case {
    const char* name;
    const char* lines;
    const char* message;
  };
  const Case cases[] = {
      {"goal", ".optspec measure=\"v(nosuch)\" max=1\n" ".dc V1 1 1 1 SWEEP opt optparams=[rtop]\n",
       "Optimisation analysis failed: Goal 'v(nosuch)' gives no value"},
      {"script", ".dc V1 1 1 1 SWEEP opt optparams=[rtop] optscript=fit\n",
       "Optimisation analysis failed: Script error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(requestFor(c.name, std::string("failing\n.param rtop=1k\n") + kDivider + c.lines)), RunFailed);
    EXPECT_NE(console.find(c.message), std::string::npos) << console;
  }
}

} // namespace optimiser_run_test
