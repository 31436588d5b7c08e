// The settings of an analysis line and of its multi-step run as the front
// end's analysis dialog shows them, read from the jobs of a circuit.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"
#include "platform/support/YVector.h"

class Circuit;
class JOB;

// A sweep of an analysis or a multi-step run.
struct SweepSettings {
  // 0 none, 1 device, 2 param, 3 model, 4 temp, 5 freq, 6 Monte Carlo,
  // 7 snapshot, 8 sensitivity, 9 worst case.
  int mode = 6;
  // 0 dec, 1 oct, 2 lin, 3 snapshot start/stop/step, 4 list, 5 snapshot
  // without steps.
  int kind = 2;
  double start = 1000.0;
  double stop = 2000.0;
  double steps = 10.0;
  double stepSize = 1.0;
  double frequency = 0.0;
  bool single = false;
  bool mcLog = true;
  int numCores = 1;
  std::uint32_t runStart = 0;
  std::uint32_t runCount = 0;
  YString device;
  YString param;
  double span = 1.0;
  YString sensId;
  YString outFile;
  YVector<double> values;
};

// Index of the per-kind flags of AnalysisSettings.
enum SettingsKind : int {
  SettingsTran = 0,
  SettingsAc = 1,
  SettingsDc = 2,
  SettingsOp = 3,
  SettingsNoise = 4,
  SettingsTf = 5,
  SettingsKindCount = 7, // one spare
};

// One set of analysis settings.
struct AnalysisSettings {
  AnalysisSettings();

  double tstop = 0.0;
  double tmax = 0.0;
  double tstep = 0.0;
  double tstart = 0.0;
  double fast = 0.0;
  double rtnStep = 0.0;
  double rtnStart = 0.0;
  double rtnStop = 0.0;
  bool rtnPresent = false;
  bool rtnEnabled = false;
  bool uic = false;
  std::uint32_t rtnMode = 0;
  int snapMode = 0;        // 0 dcop, 1 savestate, 2 all
  SweepSettings tranSweep; // the snapshot times
  SweepSettings tranSteps;
  SweepSettings acSweep;
  SweepSettings acSteps;
  SweepSettings dcSweep;
  SweepSettings dcSteps;
  SweepSettings noiseSweep;
  SweepSettings noiseSteps;
  SweepSettings tfSweep;
  SweepSettings tfSteps;
  YString noiseOutput;
  YString noiseReference;
  YString noiseSource;
  YString tfOutput;
  YString tfReference;
  YString tfSource;
  bool tfCurrentOutput = false;
  bool enabled[SettingsKindCount] = {};
  bool present[SettingsKindCount] = {};
  bool stepsEnabled[SettingsKindCount] = {};
  bool stepsPresent[SettingsKindCount] = {};
};

// Reads the sweep parameters the job answers; the others stay as they were.
void readSweepSettings(SweepSettings &sweep, JOB *job);
// The circuit's multi-step job: 0, or 5 without one.
int readMultiStep(SweepSettings &sweep, Circuit *circuit);

// 0, or 5 when the circuit has no job of that analysis; the transient reader
// also gives 2 for a "snapstep" of one or two values.
int readTranSettings(AnalysisSettings &settings, Circuit *circuit);
int readDcSettings(AnalysisSettings &settings, Circuit *circuit);
int readAcSettings(AnalysisSettings &settings, Circuit *circuit);
int readNoiseSettings(AnalysisSettings &settings, Circuit *circuit);
int readTfSettings(AnalysisSettings &settings, Circuit *circuit);

// The x range of the circuit's current job and whether its axis is
// logarithmic (0, 0, false for jobs without one): 0, or 5 without a job.
int readAnalysisRange(double &start, double &stop, bool &logScale,
                      Circuit *circuit);
