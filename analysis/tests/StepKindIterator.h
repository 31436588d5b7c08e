// A one-point sweep iterator of a chosen kind (a plain parameter step or a
// Monte Carlo, sensitivity or worst-case step) for tests of the step passes:
// its value 3.7 is step 3, its merit function "gain".
#pragma once

#include "analysis/multistep/SweepIterator.h"

namespace engine_test {

enum class StepKind { Parameter, MonteCarlo, Sensitivity, WorstCase };

class StepIterator : public SweepIterator {
public:
  explicit StepIterator(StepKind stepKind) : kind(stepKind) {
    pointCount = 1;
    value = 3.7;
  }
  void apply(Circuit*, RunContext*) override {}
  YString describeStep(Circuit*, RunContext*, int) override { return YString(); }
  YString getTypeName() override { return YString("test"); }
  DivisionData getDivisionData(Circuit*, RunContext*) override { return DivisionData(); }
  bool stepsValue(int) override { return false; }
  bool isMonteCarlo() override { return kind == StepKind::MonteCarlo; }
  bool isSensitivity() override { return kind == StepKind::Sensitivity; }
  bool isWorstCase() override { return kind == StepKind::WorstCase; }
  YString meritName() override { return YString("gain"); }
  StepKind kind;
};

} // namespace engine_test
