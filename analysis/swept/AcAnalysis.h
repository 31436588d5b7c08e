// The AC analysis: complex node voltages of the circuit linearised at its
// operating point, over a sweep that is normally the frequency.
#pragma once

#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweptRunner.h"

class ACAN : public SWEEPan {
public:
  explicit ACAN(Circuit* circuit) : SWEEPan(circuit, 0) { sweepType = SweepTypeFreq; }
  int getAnalysisType() override { return AnalysisAC; }
  double givenFrequency() const override { return frequency; }

  double frequency = 0.0; // "F"
};

class ACSweep : public SweptAnalysis {
public:
  int getOutputCount(Circuit* circuit) override;
  void nameOutputs(Circuit* circuit, SigInfo* signals) override;
  int solvePoint(Circuit* circuit) override;
  int outputPoint(Circuit* circuit, SWEEPan* job, double x, bool last) override;
  bool isSmallSignal() override { return true; }
  int getOutputValueType() override { return 8; }
  int getGroupKind() override { return 1; }
  int getResultGroupType() override { return 3; }
};

class ACSweepState : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "ACSweepState";
  explicit ACSweepState(Circuit*) {}
  ACSweep analysis;
};
