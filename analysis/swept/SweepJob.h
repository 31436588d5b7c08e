// The job layout shared by the swept analyses (AC, DC transfer curve, noise,
// transfer function) and the "Sweep" job: what is swept and how, set and
// asked through one table of 45 shared parameters.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/AnalysisJob.h"
#include "kernel/device/IFparamInfo.h"
#include "analysis/multistep/SweepIterator.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class IFparamValue;

class SWEEPan : public JOB {
public:
  SWEEPan(Circuit* circuit, int targetType) : JOB(circuit), targetAnalysisType(targetType) {}

  // The last point of the swept analysis's own sweep, when it is the circuit's current job.
  bool isFinalStep(Circuit* circuit) override;
  int getAnalysisType() override { return AnalysisSweep; }
  // The frequency ("F") of an analysis with one of its own; 0 otherwise.
  virtual double givenFrequency() const { return 0.0; }

  // 0, 7 (not a shared identifier, or one that cannot be set) or 15 (too few values).
  int setSweepParam(int id, const IFparamValue* value);
  // 0, or 7 for an identifier the shared table does not answer.
  int askSweepParam(int id, IFparamValue* out);
  // The sensitivity identifier: "sensid", else the name of the analysis type
  // ("sweep_" before it on an analysis job).
  YString getSensitivityId();

  YString paramName;
  YString modelName;
  YString deviceName;
  YString sensId;
  YString outFile;
  YString inFile;
  YString wcId;
  YString optScript;
  std::int32_t sweepKind = SweepKindNone;
  std::int32_t targetAnalysisType;
  std::int32_t iterationCount = 0;
  std::int32_t scriptCount = 0;
  std::int32_t numPointsPerInterval = 1;
  double start = 0.0;
  double stop = 0.0;
  double step = 0.0;
  double span = 1.0;
  YVector<double> listValues;
  YVector<YString> optParams;
  YVector<double> optMinValues;
  YVector<double> optMaxValues;
  bool updateFreq = false;
  bool single = false;
  bool mcLog = true;
  bool writeDcop = false;
  std::int32_t numCores = 1;
  std::int32_t runStart = 0;
  std::int32_t runCount = -1;
  std::int32_t runCoreId = 0;
  std::int32_t runNumCores = 1;
  YRef<SweepIterator> iterator;
  std::int32_t sweepType = SweepTypeNone;

private:
  void setSweptParameterToStart();
};

constexpr IFparamInfo sweepParamRow(const char* keyword, int id, int type, const char* unit = "PT_UNKNOWN") {
  return IFparamInfo{keyword, id, type, unit, IFparamDefault::ofReal(0.0), 0, 0.0, 0.0, ""};
}

// The 45 shared rows that open the parameter table of every swept analysis.
inline constexpr int kSweepParamCount = 45;
inline constexpr std::array<IFparamInfo, kSweepParamCount> kSweepParams = {{
    sweepParamRow("param", 0, 0x3020),
    sweepParamRow("model", 1, 0x3020),
    sweepParamRow("temp", 2, 0x3001),
    sweepParamRow("freq", 3, 0x3001),
    sweepParamRow("updatefreq", 22, 0x2001),
    sweepParamRow("monte", 4, 0x3002, "PT_NONE"),
    sweepParamRow("repeat", 7, 0x3002, "PT_NONE"),
    sweepParamRow("script", 8, 0x3420, "PT_NONE"),
    sweepParamRow("scriptcount", 9, 0x3002, "PT_NONE"),
    sweepParamRow("sens", 5, 0x3001, "PT_NONE"),
    sweepParamRow("span", 33, 0x3004, "PT_NONE"),
    sweepParamRow("device", 6, 0x3020),
    sweepParamRow("lin", 11, 0x3104),
    sweepParamRow("stp", 10, 0x3104),
    sweepParamRow("dec", 12, 0x3104),
    sweepParamRow("oct", 13, 0x3104),
    sweepParamRow("list", 14, 0x3104),
    sweepParamRow("sweep", 15, 0x2001),
    sweepParamRow("mode", 21, 0x1020),
    sweepParamRow("snapshot", 24, 0x3001),
    sweepParamRow("start", 16, 0x1004),
    sweepParamRow("stop", 17, 0x1004),
    sweepParamRow("step", 18, 0x1004),
    sweepParamRow("numsteps", 19, 0x1002),
    sweepParamRow("grad", 20, 0x1020),
    sweepParamRow("single", 23, 0x3001),
    sweepParamRow("label", 25, 0x1020),
    sweepParamRow("runname", 26, 0x3020),
    sweepParamRow("numcores", 27, 0x3002, "PT_NONE"),
    sweepParamRow("runstart", 28, 0x3002, "PT_NONE"),
    sweepParamRow("runcount", 29, 0x3002, "PT_NONE"),
    sweepParamRow("runcoreid", 30, 0x3002, "PT_NONE"),
    sweepParamRow("runnumcores", 31, 0x3002, "PT_NONE"),
    sweepParamRow("sensid", 32, 0x1020),
    sweepParamRow("wc", 34, 0x3001),
    sweepParamRow("outfile", 35, 0x1020),
    sweepParamRow("infile", 36, 0x3020),
    sweepParamRow("nomclog", 37, 0x3001),
    sweepParamRow("wcid", 38, 0x3020),
    sweepParamRow("opt", 39, 0x3001),
    sweepParamRow("optparams", 40, 0x3120),
    sweepParamRow("optscript", 41, 0x3420),
    sweepParamRow("optminvals", 42, 0x3104),
    sweepParamRow("optmaxvals", 43, 0x3104),
    sweepParamRow("writedcop", 44, 0x3001),
}};

// A swept analysis's table: the shared rows, then its own.
template <std::size_t N>
constexpr std::array<IFparamInfo, kSweepParamCount + N> sweptAnalysisParams(const std::array<IFparamInfo, N>& own) {
  std::array<IFparamInfo, kSweepParamCount + N> table{};
  for (std::size_t k = 0; k < kSweepParamCount; ++k)
    table[k] = kSweepParams[k];
  for (std::size_t k = 0; k < N; ++k)
    table[kSweepParamCount + k] = own[k];
  return table;
}

// The descriptor's destroy entry of every swept job.
void destroySweptJob(JOB* job);

// The circuit's current job as a swept job; null for any other job.
SWEEPan* CKTcurrentSweptJob(Circuit* circuit);
