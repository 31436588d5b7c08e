// The end-of-run processors of statistical runs: after the analysis each
// gathers the "_p" files the run left beside its data files (and, for
// sensitivity and worst-case runs, the merit file it writes) into the run's
// index file, compiles the report data for the HTML report and the result
// file the options and the job ask for, and queues the follow-up command.
#pragma once

#include "analysis/job/RunDataProcess.h"
#include "statistics/StatisticalReport.h"

// What the three kinds share; a kind differs in its options, its merit step
// and its report.
class RunDataProcessStatistical : public RunDataProcessAbstract {
public:
  RunDataProcessStatistical(ReportKind kind, YString indexFile, YString outFile)
      : kind_(kind), indexFile_(std::move(indexFile)), outFile_(std::move(outFile)) {}
  bool process(RunContext& context, const std::vector<YString>& groupDataFiles, Circuit* circuit,
               MessageHandler& handler) override;

protected:
  // Evaluates the run's merit functions and writes the merit file, whose
  // name `meritFile` receives (empty when there is none); false when they
  // failed to evaluate or the file could not be written.
  virtual bool meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler, YString& meritFile) = 0;

private:
  ReportKind kind_;
  YString indexFile_;
  YString outFile_;
};

class RunDataProcessSensitivity : public RunDataProcessStatistical {
public:
  RunDataProcessSensitivity(YString indexFile, YString outFile, YString sensitivityId)
      : RunDataProcessStatistical(ReportKind::Sensitivity, std::move(indexFile), std::move(outFile)),
        sensitivityId_(std::move(sensitivityId)) {}

protected:
  bool meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler, YString& meritFile) override;

private:
  YString sensitivityId_;
};

class RunDataProcessMonteCarlo : public RunDataProcessStatistical {
public:
  RunDataProcessMonteCarlo(YString indexFile, YString outFile)
      : RunDataProcessStatistical(ReportKind::MonteCarlo, std::move(indexFile), std::move(outFile)) {}

protected:
  // A Monte Carlo run has no merit file: its "_p" files hold its parameter logs.
  bool meritStep(RunContext&, Circuit*, MessageHandler&, YString&) override { return true; }
};

class RunDataProcessWorstCase : public RunDataProcessStatistical {
public:
  RunDataProcessWorstCase(YString indexFile, YString outFile, YString meritId, YString sensitivityId)
      : RunDataProcessStatistical(ReportKind::WorstCase, std::move(indexFile), std::move(outFile)),
        meritId_(std::move(meritId)), sensitivityId_(std::move(sensitivityId)) {}

protected:
  bool meritStep(RunContext& context, Circuit* circuit, MessageHandler& handler, YString& meritFile) override;

private:
  YString meritId_;
  YString sensitivityId_;
};
