// The statistical sweeps' steps: Monte Carlo runs numbered from 1, the share
// of a run divided among processes, and the nominal step of a sensitivity run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "analysis/swept/SweepJob.h"
#include "statistics/RandomVarTable.h"
#include "statistics/StatisticalSweeps.h"
#include "testsupport/CircuitWithDevices.h"

namespace statistical_sweeps_test {

// Each test fills in a sweep job by hand, gives it to one iterator and reads the steps back from
// that iterator, with no analysis run in between. The Monte Carlo iterator is ready once
// constructed, while the sensitivity and worst-case ones need prepare first, after the circuit's
// random-variable table has been reset to its nominal step. The accessors describe the current
// step, so a step's checks must come before advance.
TEST(StatisticalSweeps, MonteCarloRunsAreNumberedFromOne) {
  CircuitWithDevices c;
  SWEEPan job(c, 0);
  job.sweepType = SweepTypeMonteCarlo;
  job.iterationCount = 3;
  MonteSweepIterator runs(c, nullptr, job);
  EXPECT_EQ(runs.status, 0);
  EXPECT_EQ(runs.getPointCount(), 3);
  EXPECT_EQ(runs.getRunKind(), 2);
  for (int k = 1; k <= 3; ++k) {
    ASSERT_FALSE(runs.isFinished());
    EXPECT_EQ(runs.describeStep(c, nullptr, 6).str(), "Run " + std::to_string(k));
    EXPECT_EQ(runs.getValue(), k);
    const DivisionData division = runs.getDivisionData(c, nullptr);
    EXPECT_EQ(division.name.str(), "Run");
    EXPECT_EQ(division.value, k);
    runs.advance(c, nullptr, true);
  }
  EXPECT_TRUE(runs.isFinished());
}

// Ten runs among four processes: 3, 3, 2 and 2, from runs 1, 4, 7 and 9.
TEST(StatisticalSweeps, ARunDividedAmongProcesses) {
  // Ten runs give each process two and leave two over, which go to the first two processes. Each
  // first run follows the shares before it: 1, 1+3=4, 4+3=7, 7+2=9.
  const int first[] = {1, 4, 7, 9}, count[] = {3, 3, 2, 2};
  for (int core = 0; core < 4; ++core) {
    CircuitWithDevices c;
    SWEEPan job(c, 0);
    job.sweepType = SweepTypeMonteCarlo;
    job.iterationCount = 10;
    job.runCoreId = core;
    job.runNumCores = 4;
    MonteSweepIterator runs(c, nullptr, job);
    EXPECT_EQ(runs.coreCount, 4);
    EXPECT_EQ(runs.describeStep(c, nullptr, 6).str(), "Run " + std::to_string(first[core])) << core;
    // The point count is an end position in the whole run, not this process's share, so the start
    // index is subtracted.
    EXPECT_EQ(runs.getPointCount() - runs.startIndex, count[core]) << core;
  }
}

TEST(StatisticalSweeps, ASensitivityRunWithoutVariablesHasItsNominalStep) {
  CircuitWithDevices c;
  SWEEPan job(c, 0);
  job.sweepType = SweepTypeSensitivity;
  SensitivitySweepIterator steps(job);
  // A table starts with no steps; the reset adds the nominal one, which is the single point
  // expected below.
  CKTgetRandomVarTable(c)->resetToNominal();
  steps.prepare(c, nullptr, &job);
  EXPECT_EQ(steps.status, 0);
  EXPECT_EQ(steps.getPointCount(), 1);
  EXPECT_EQ(steps.describeStep(c, nullptr, 6).str(), "nominal;Case 1");
  EXPECT_EQ(steps.getDisplayValue(c), 1);
  const DivisionData division = steps.getDivisionData(c, nullptr);
  EXPECT_EQ(division.name.str(), "case");
  EXPECT_EQ(division.value, 1);
  EXPECT_EQ(division.label.str(), "nominal");
  EXPECT_EQ(CKTrandomVarName(c, 1).str(), "Dummy:allRevised");
}

// Two merit functions of the identifier in the data file give four steps,
// "Case 1" to "Case 4", driving the first up and down, then the second.
TEST(StatisticalSweeps, AWorstCaseRunHasTwoStepsPerMeritFunction) {
  const std::string file = (std::filesystem::temp_directory_path() / ("wc-" + std::to_string(::getpid()))).string();
  // Identifiers match without regard to case, so "DC" and "dc" both count for "dc" and "other"
  // does not: 2 functions times 2 directions is 4 steps. The listed steps must name the same
  // variables as the table, here just the nominal one, or the load fails.
  std::ofstream(file) << "<msw version='1.0'><steps><step name='nominal' case='1'/></steps>"
                         "<meritfunction name='DC' value='v(out)'><sensval value='1' case='1'/></meritfunction>"
                         "<meritfunction name='other' value='x'><sensval value='1' case='1'/></meritfunction>"
                         "<meritfunction name='dc' value='i(v1)'><sensval value='1' case='1'/></meritfunction></msw>";
  CircuitWithDevices c;
  SWEEPan job(c, 0);
  job.sweepType = SweepTypeWorstCase;
  job.sensId = "dc";
  job.inFile = YString(file);
  WorstCaseSweepIterator steps(job);
  CKTgetRandomVarTable(c)->resetToNominal();
  steps.prepare(c, nullptr, &job);
  // The data was read by prepare, so the file can go before the checks, and a failing assertion
  // leaves nothing behind.
  std::filesystem::remove(file);
  EXPECT_EQ(steps.status, 0);
  EXPECT_TRUE(steps.isWorstCase());
  EXPECT_EQ(steps.getInFile().str(), file);
  ASSERT_EQ(steps.getPointCount(), 4);
  const char* labels[] = {"Maximise: [v(out)]", "Minimise: [v(out)]", "Maximise: [i(v1)]", "Minimise: [i(v1)]"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(steps.describeStep(c, nullptr, 6).str(), "Case " + std::to_string(k + 1));
    // The value counts from 0 but the shown numbers from 1: k = 2 has value 2, reads "Case 3" and
    // maximises i(v1).
    EXPECT_EQ(steps.getValue(), k);
    EXPECT_EQ(steps.getDisplayValue(c), k + 1);
    const DivisionData division = steps.getDivisionData(c, nullptr);
    EXPECT_EQ(division.value, k + 1);
    EXPECT_EQ(division.label.str(), labels[k]);
    steps.advance(c, nullptr, true);
  }
  EXPECT_TRUE(steps.isFinished());
}

} // namespace statistical_sweeps_test
