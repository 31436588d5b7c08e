// The noise analysis: at each frequency, every device noise generator's
// contribution at an output node pair, the total output noise and, with an
// input source, the equivalent input noise.
#pragma once

#include <utility>

#include "kernel/device/IFparamValue.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweptRunner.h"
#include "platform/support/RefArray.h"

struct DEVinstance;

class NoiseAn : public SWEEPan {
public:
  explicit NoiseAn(Circuit* circuit) : SWEEPan(circuit, 0) { sweepType = SweepTypeFreq; }
  int getAnalysisType() override { return AnalysisNoise; }
  double givenFrequency() const override { return frequency; }

  double frequency = 1000.0;        // "F"
  const char* outputNode = nullptr;    // "V"
  const char* referenceNode = nullptr; // "VN"
  const char* inputSource = nullptr;   // "INSRC"
  std::int32_t pointsPerSummary = 1;   // "PTSPERSUM"
};

class NoiseAnalysis : public SweptAnalysis {
public:
  explicit NoiseAnalysis(Circuit* circuit);

  int prepare(Circuit* circuit) override;
  int getOutputCount(Circuit*) override { return static_cast<int>(names.size()); }
  void nameOutputs(Circuit* circuit, SigInfo* signals) override;
  int solvePoint(Circuit* circuit) override;
  int outputPoint(Circuit* circuit, SWEEPan* job, double x, bool last) override;
  bool isSmallSignal() override { return true; }
  int getOutputValueType() override { return 4; }
  int getGroupKind() override { return 2; }
  int getResultGroupType() override { return 5; }

  // Gives every source the "ac" value it had before the analysis silenced it.
  void restoreSourceValues(Circuit* circuit);

  int outputEquation = -1;
  int referenceEquation = -1;
  int onoiseIndex = 0;
  int inoiseIndex = 0;
  int voltageSourceType;
  int currentSourceType;
  bool inputIsCurrent = false;
  const char* inputName = nullptr;
  double inverseGain = 1.0;
  double totalOutputNoise = 0.0;
  RefArray<double> values;
  YVector<YString> names;

private:
  void setSourceAc(Circuit* circuit, DEVinstance* instance, double magnitude);
  void silenceSources(Circuit* circuit, const DEVinstance* kept);
  void nameDeviceGenerators(Circuit* circuit);

  YVector<std::pair<DEVinstance*, IFparamValue>> savedAcValues_;
};

class NoiseAnalysisState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "NoiseAnalysisState";
  explicit NoiseAnalysisState(Circuit* circuit) : analysis(circuit) {}
  NoiseAnalysis analysis;
};
