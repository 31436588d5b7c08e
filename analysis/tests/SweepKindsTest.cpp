// The multi-step kinds run through the job driver around a DC sweep: model
// parameters, repeats and scripts, the messages of sweeps that cannot be
// set up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "analysis/multistep/SweepIteratorFactory.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/SweptFixture.h"
#include "platform/commands/ScpRegistry.h"

namespace sweep_kinds_test {

using engine_test::setJobFlag;
using engine_test::setJobParam;
using engine_test::SweptRun;

// Runs whole jobs in which an outer sweep repeats a DC sweep of a resistive divider, and compares
// every output voltage with the divider formula. Each test builds a fresh divider, completes the
// outer job's settings and runs it. The run's control object then holds the points, groups,
// divisions and step descriptions to check. Script runs are counted in this global, because the
// registered command is a plain function with no access to the test; it has to be reset before
// each run.
int scriptRuns = 0;

COMERROR countScriptRun(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  ++scriptRuns;
  return 0;
}

// The script test passes this same name as the job's script, so the two strings must stay equal.
const ScpCommandDef countCommand("_SweepKindsCount", countScriptRun, 8, SCP_HERE);

// The step descriptions the status was given, blanks trimmed, each once.
std::vector<std::string> steps(const SweptRun& run) {
  // Only neighbours are compared, so a description that came back after a different one would be
  // listed again. A text of blanks alone becomes empty, since npos + 1 is 0.
  std::vector<std::string> out;
  for (std::string text : run.control.status.steps) {
    text.erase(text.find_last_not_of(' ') + 1);
    if (out.empty() || out.back() != text)
      out.push_back(text);
  }
  return out;
}

// V1 (swept 0, 0.5, 1 V by the DC job) over R1 = 1k and R2 = 1k times the
// scale "r" of its model "rmod".
struct Divider {
  // The outer job is created after the DC job and left without a swept quantity, which each test
  // adds. R2 gets its own 1k here, so a change of the model's "r" scales it and leaves R1 alone.
  Divider() {
    r.source("Vsource", "V1", "in", "0", 0.0, 0.0);
    r.resistor("R1", "in", "out", 1e3);
    r.c.set(r.c.add(r.c.model("Resistor", "rmod"), "R2", {"out", "0"}), "resistance", 1e3);
    JOB* dc = r.create(DescriptorDC, "DC Sweep");
    setJobParam(dc, "device", "V1");
    setJobParam(dc, "stp", {0, 1, 0.5});
    sweep = r.create(DescriptorSweep, "Sweep Analysis");
  }
  SweptRun r;
  JOB* sweep = nullptr;
};

TEST(SweepKinds, ModelSweepScalesEveryInstanceOfTheModel) {
  Divider d;
  // The model is set before "param", so that the parameter name is taken as one of the model's.
  setJobParam(d.sweep, "model", "rmod");
  setJobParam(d.sweep, "param", "r");
  ASSERT_EQ(setJobParam(d.sweep, "list", {1, 3, 9}), OK);
  ASSERT_EQ(d.r.run(), OK);
  EXPECT_EQ(d.r.control.groups.size(), 1u);
  EXPECT_EQ(d.r.control.divisions, 2);
  const std::vector<double> out = d.r.trace("out");
  ASSERT_EQ(out.size(), 9u);
  const double r2[] = {1e3, 3e3, 9e3};
  // Three DC points for each of three scales, so k / 3 picks the scale. At k = 5 the source is at
  // 1 V and R2 at 3k, which gives 3 / (1 + 3) = 0.75 V.
  for (std::size_t k = 0; k < out.size(); ++k)
    EXPECT_NEAR(out[k], d.r.control.points[k].x * r2[k / 3] / (1e3 + r2[k / 3]), 1e-9) << k;
  EXPECT_EQ(steps(d.r), (std::vector<std::string>{"rmod:r = 1", "rmod:r = 3", "rmod:r = 9"}));
}

TEST(SweepKinds, RepeatAndScriptRunsRunTheAnalysisAgain) {
  struct Case {
    const char* name;
    const char* countKeyword;
    int scriptRunsExpected;
  };
  // The script kind needs both the command name and its own count keyword; the repeat kind needs
  // only a count and must leave the script counter at 0.
  const Case cases[] = {{"repeat", "repeat", 0}, {"script", "scriptcount", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Divider d;
    if (std::string(c.name) == "script")
      setJobParam(d.sweep, "script", "_SweepKindsCount");
    IFparamValue three;
    three.setInteger(3);
    setJobParam(d.sweep, c.countKeyword, three);
    scriptRuns = 0;
    ASSERT_EQ(d.r.run(), OK);
    EXPECT_EQ(scriptRuns, c.scriptRunsExpected) << "once before every run";
    EXPECT_EQ(d.r.control.divisions, 2);
    const std::vector<double> out = d.r.trace("out");
    // Nothing changes between the runs, so R1 and R2 stay equal and each output is half the source
    // voltage.
    ASSERT_EQ(out.size(), 9u);
    for (std::size_t k = 0; k < out.size(); ++k)
      EXPECT_NEAR(out[k], d.r.control.points[k].x / 2, 1e-12) << k;
    EXPECT_EQ(steps(d.r), (std::vector<std::string>{"Run 1", "Run 2", "Run 3"}));
  }
}

TEST(SweepKinds, SweepsThatCannotBeSetUpFailTheJobWithTheirMessage) {
  struct Case {
    const char* name;
    void (*set)(JOB*);
    std::string message;
  };
  const Case cases[] = {
      {"unknown model",
       [](JOB* job) {
         setJobParam(job, "model", "nomodel");
         setJobParam(job, "param", "r");
         setJobParam(job, "list", {1, 2});
       },
       "Cannot find model 'nomodel' to sweep"},
      {"parameter the model lacks",
       [](JOB* job) {
         setJobParam(job, "model", "rmod");
         setJobParam(job, "param", "nosuch");
         setJobParam(job, "list", {1, 2});
       },
       "Model 'rmod' does not have a parameter 'nosuch' to sweep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Divider d;
    c.set(d.sweep);
    EXPECT_EQ(d.r.run(), ER_GENERAL);
    // The whole list is compared, so a second, follow-on error would fail the test as well.
    EXPECT_EQ(engine_test::errorTexts(d.r.c), std::vector<std::string>{c.message});
    EXPECT_TRUE(d.r.control.points.empty()) << "no step runs";
  }
}

} // namespace sweep_kinds_test
