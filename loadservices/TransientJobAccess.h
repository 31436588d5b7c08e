// What devices may ask of the running transient job: its minimum step, a
// limit on its next step, whether it uses initial conditions and which
// breakpoint it aimed at.
#pragma once

class Circuit;
struct TranStepParams;

// The transient job implements this beside its JOB base, so that the host
// services reach its step settings through the circuit's current job.
class TransientStepAccess {
public:
  virtual ~TransientStepAccess() = default;
  virtual double minStep() const = 0;
  // Lowers the largest step allowed for the next step.
  virtual void limitMaxStep(double maxStep) = 0;
  virtual bool useInitialConditions() const = 0;
  // The breakpoint the time point just accepted was aimed at; -1 for none.
  virtual int targetBreakId() const = 0;
  // The run's step settings, which the source waveforms are prepared with;
  // null for a job that keeps none.
  virtual TranStepParams* stepSettings() = 0;
};

// The circuit's current job as a transient job; null for any other job.
TransientStepAccess* CKTtransientJob(Circuit* circuit);
bool CKTisUicTransient(Circuit* circuit);
// 0 when the current job is no transient.
double devif_GetMinTimeStep(Circuit* circuit);
// Nothing in pseudo-transient or when the current job is no transient.
void devif_LimitMaxStep(Circuit* circuit, double maxStep);
