// Progress of a run written to the console: analysis start lines, the
// operating-point method, and at most one progress line per 0.1 s.
#pragma once

#include "analysis/reports/SimulatorStatusInterface.h"

class SimulatorStatusConsole : public SimulatorStatusInterface {
public:
  void start(double updatePeriod) override;
  void setProgressAt(int row, double value, double timeStep, double endValue) override;
  void setProgress(double value, double timeStep, double endValue) override;
  void beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) override;
  void beginAnalysis(const char* analysisName, const char* axisName) override;
  void setDcopMode(const char* mode) override;
  void setRowComplete(int row) override;
  void runFinished() override;
  void fatalError(const char* message) override;

  // True, and the clock noted, when the update period has passed since the
  // last progress shown.
  bool isUpdateDue();

  double lastUpdateTime = 0.0;
  double updatePeriod = 0.1;
  YString axisName;
};
