// The sweep iterators of statistical runs: Monte Carlo (every step draws
// every random variable afresh), sensitivity (a nominal step, then one step
// per random variable, which alone takes its deviation) and worst case (each
// merit function of a sensitivity data file driven up, then down, every
// variable at the side that moves it that way).
#pragma once

#include "analysis/multistep/SweepIterators.h"

// The runs are counted from 1; the job's "monte" value is their number,
// whatever start, stop or step the job's analysis gives.
class MonteSweepIterator : public ValueSweepIterator {
public:
  MonteSweepIterator(Circuit* circuit, RunContext* context, const SWEEPan& job);
  void apply(Circuit*, RunContext*) override {}
  int countPoints() override { return runs_; }
  bool stepsValue(int) override { return false; }
  double getValue() override { return index + 1; }
  double getStepSize() override { return 0.0; }
  // "Run " and the run's number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "Monte Carlo"; }
  int getRunKind() override { return 2; }
  bool isMonteCarlo() override { return true; }
  // Puts the run's parameter log beside the data file and leaves the run's
  // index file and reports to the end of the analysis.
  void processAnalysisData(Circuit* circuit, RunContext* context, const YString& groupDataFile,
                           const YString& analysisDataFile, const YString& indexFile,
                           const YString& userOutFile) override;

protected:
  YString divisionName() override { return "Run"; }

private:
  int runs_;
};

// Its steps come from the random-variable table, which the job's set-up
// fills after construction: they are counted when the job is prepared.
class SensitivitySweepIterator : public ValueSweepIterator {
public:
  explicit SensitivitySweepIterator(const SWEEPan& job);
  void apply(Circuit*, RunContext*) override {}
  void prepare(Circuit* circuit, RunContext* context, JOB* job) override;
  int countPoints() override { return stepCount_; }
  bool stepsValue(int) override { return false; }
  double getValue() override { return index; }
  // The case number of the step.
  double getDisplayValue(Circuit* circuit) override;
  // The variable's name, then ";Case " and the case number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "sensitivity"; }
  DivisionData getDivisionData(Circuit* circuit, RunContext* context) override;
  double getStepSize() override { return 0.0; }
  bool isSensitivity() override { return true; }
  // Writes this process's steps beside the data file; the process doing the
  // end work registers the run's data for later worst-case runs.
  void processAnalysisData(Circuit* circuit, RunContext* context, const YString& groupDataFile,
                           const YString& analysisDataFile, const YString& indexFile,
                           const YString& userOutFile) override;

protected:
  YString divisionName() override { return "case"; }

private:
  SweepStepping stepping_;
  int stepCount_ = 0;
};

// Its steps come from a sensitivity data file (the job's "infile", else the
// file the last sensitivity run of its identifier registered), loaded and
// counted when the job is prepared: two per merit function of the identifier.
class WorstCaseSweepIterator : public ValueSweepIterator {
public:
  explicit WorstCaseSweepIterator(const SWEEPan& job);
  void apply(Circuit*, RunContext*) override {}
  void prepare(Circuit* circuit, RunContext* context, JOB* job) override;
  int countPoints() override { return stepCount_; }
  bool stepsValue(int) override { return false; }
  double getValue() override { return index; }
  double getDisplayValue(Circuit*) override { return index + 1; }
  // "Case " and the case number.
  YString describeStep(Circuit* circuit, RunContext* context, int digits) override;
  YString getTypeName() override { return "worst case"; }
  DivisionData getDivisionData(Circuit* circuit, RunContext* context) override;
  double getStepSize() override { return 0.0; }
  YString getInFile() override { return inFile; }
  bool isWorstCase() override { return true; }
  // The merit functions of the data file are those of the sensitivity identifier.
  YString meritName() override { return sensitivityId; }
  void processAnalysisData(Circuit* circuit, RunContext* context, const YString& groupDataFile,
                           const YString& analysisDataFile, const YString& indexFile,
                           const YString& userOutFile) override;

  YString inFile;
  YString meritId; // the netlist merit functions evaluated at the end: "wcid", else the identifier

protected:
  YString divisionName() override { return "case"; }

private:
  SweepStepping stepping_;
  int stepCount_ = 0;
};
