// A transient job of the tests: a minimum step, a step limit, "uic" and the
// targeted breakpoint.
#pragma once

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "loadservices/TransientJobAccess.h"

class TransientTestJob final : public JOB, public TransientStepAccess {
public:
  explicit TransientTestJob(Circuit* circuit, double minimumStep = 1e-12) : JOB(circuit), step(minimumStep) {}
  bool isFinalStep(Circuit*) override { return false; }
  int getAnalysisType() override { return AnalysisTran; }
  double minStep() const override { return step; }
  void limitMaxStep(double maxStep) override { stepLimit = maxStep < stepLimit ? maxStep : stepLimit; }
  bool useInitialConditions() const override { return uic; }
  int targetBreakId() const override { return target; }
  TranStepParams* stepSettings() override { return nullptr; }

  double step;
  double stepLimit = 1e30;
  bool uic = false;
  int target = -1;
};

// Makes the job the circuit's current job for the object's life.
class CurrentJobScope {
public:
  CurrentJobScope(Circuit* circuit, JOB* job) : circuit_(circuit) { circuit_->currentJob = job; }
  ~CurrentJobScope() { circuit_->currentJob = nullptr; }
  CurrentJobScope(const CurrentJobScope&) = delete;
  CurrentJobScope& operator=(const CurrentJobScope&) = delete;

private:
  Circuit* circuit_;
};
