// The pseudo-transient operating point, last stage of the operating-point
// strategy: a capacitor on every node, the sources ramped up in a transient run
// with relaxed tolerances, and a plain DC solve tried after each stretch of it.
#pragma once

#include <memory>

#include "platform/support/InstalledTable.h"

class Circuit;
class JOB;
class RunContext;
class Simulation;
struct LoadMode;

// The step settings the method gives its transient run.
struct PseudoTransientSteps {
  double floorStep = 0.0;
  double tstop = 0.0;
  double tstep = 0.0;
  double maxStep = 0.0;
  double minStep = 0.0;
  int method = 1; // 1 trapezoidal, 2 Gear
  int maxOrder = 1;
  bool initFix = false;
};

// What the transient analysis gives the method: a temporary transient job and
// its time loop, run in stretches.
class PseudoTransientTimeLoop {
public:
  virtual ~PseudoTransientTimeLoop() = default;
  // The temporary transient job, the circuit's current job while the method runs.
  virtual JOB* job() = 0;
  // Runs the time loop of the job from where it stopped up to `steps.tstop`,
  // writing no data point of its own. The first call also drops the pending
  // breakpoints, resets the device history and accepts the point at time 0.
  // It gives up with 26 once its Newton iterations exceed a positive budget.
  // 0 or a code.
  virtual int run(Circuit* circuit, RunContext* context, Simulation* simulation, const PseudoTransientSteps& steps,
                  bool firstCall, int iterationBudget) = 0;
};

// The transient analysis installs the maker of its time loop; without one the
// stage is skipped.
struct PseudoTransientTimeLoopMaker {
  std::unique_ptr<PseudoTransientTimeLoop> (*make)(Circuit* circuit);
};
using PseudoTransientTimeLoopRegistration = InstalledTable<PseudoTransientTimeLoopMaker>::Registration;

bool CKTpseudoTransientAvailable();

// 0 when an operating point was found (the circuit holds it, with the states
// of before except state vector 0); else 47 (iteration limit), 48 (transient
// convergence failed), 25 (singular matrix), 46 (aborted), 67 or 68 (a device
// ended the run) or 38.
int runPseudoTransient(Circuit* circuit, RunContext* context, Simulation* simulation, LoadMode* loadMode,
                       int maxIterations);
