// The transient analysis job ("TRAN"): its parameters, the step settings the
// time loop works with, the step state between points, the saved solution
// and the relaxed tolerances of the "fast" start-up.
#pragma once

#include <cstdint>

#include "kernel/AnalysisJob.h"
#include "kernel/Precision.h"
#include "loadservices/TranStepParams.h"
#include "loadservices/TransientJobAccess.h"
#include "platform/support/YVector.h"

class Circuit;

// The step settings from the circuit's current job (a TRANan) and the options.
void tranStepParamsFromJob(TranStepParams& params, Circuit* circuit);

struct TranStepState {
  double savedStep = 0.0; // the step before the last shortening to a breakpoint
  double stepLimit = 0.0; // the largest next step; maxStep again at every accepted point
  double nextPrintTime = 0.0;
  std::int32_t printBreakId = 0;
  std::int32_t stopBreakId = 0;
  std::int32_t targetBreakId = 0;     // the breakpoint the present step was fitted to; 0 for none
  std::int32_t lastAttemptFailed = 0; // the last Newton solve of a time point failed
  bool atFloorStep = false;           // the step was forced to the floor step
  std::int32_t heldOrder = 0;         // the integration order of the last accepted points
  std::int32_t pointsAtHeldOrder = 0; // how many accepted points in a row were solved at heldOrder
};

// The node solution at the last accepted point, one entry per matrix row plus one.
struct TranSolutionSave {
  YVector<Real80> values;
  YVector<Quad> quadValues;
};

struct FastTolRampEntry {
  double* target = nullptr; // an option value of the circuit
  double normalValue = 0.0;
  double fastValue = 0.0;
};

// Run totals taken at the start of a run and added to the transient totals at its end.
struct TranTiming {
  void start(Circuit* circuit);
  void stop(Circuit* circuit);

  double factorMark = 0.0;
  double solveMark = 0.0;
  double startSeconds = 0.0;
  std::int32_t iterationMark = 0;
};

struct TranSnapshotTime {
  double time = 0.0;
  std::int32_t breakId = 0;
};

class TRANan : public JOB, public TransientStepAccess {
public:
  explicit TRANan(Circuit* circuit);

  bool isFinalStep(Circuit* circuit) override;
  int getAnalysisType() override { return AnalysisTran; }

  double minStep() const override { return stepParams.minStep; }
  void limitMaxStep(double maxStep) override;
  bool useInitialConditions() const override { return stepParams.uic != 0; }
  int targetBreakId() const override;

  TranStepParams* stepSettings() override { return &stepParams; }
  // The straight return from the fast to the normal tolerances between
  // 0.95 x fast and fast; nothing once done.
  void rampFastTolerances(double time);
  void checkFastDone(double time);

  TranStepParams stepParams;
  TranStepState stepState;
  TranSolutionSave savedSolution;
  FastTolRampEntry fastRamp[4];
  double fastTime = 0.0;
  bool fastDone = false;
  TranTiming timing;

  double tstop = 0.0;
  double tstep = 0.0;
  double tmax = 0.0;
  double fast = 0.0;
  double tstart = 0.0;
  std::int16_t uic = 0;
  std::uint8_t rtnEnabled = 0;
  double rtnstart = 0.0;
  double rtnstop = 0.0;
  double rtnstep = 0.0;
  double snapStart = 0.0;
  double snapStop = 0.0;
  double snapStep = 0.0;
  YVector<TranSnapshotTime> snapshotTimes;
  std::int32_t rtnMode = -1; // -1: not given
  std::int32_t snapMode = 0; // 0 "dcop", 1 "savestate", 2 "all"
};

TRANan* tranCreate(Circuit* circuit);
int tranSetParam(TRANan* job, int id, const IFparamValue* value);
int tranAskParam(TRANan* job, int id, IFparamValue* out);
// Prepares the circuit's current job for a run; 0.
int tranPrepare(Circuit* circuit);
// The circuit's current job when it is a transient, else null.
TRANan* CKTcurrentTranJob(Circuit* circuit);
