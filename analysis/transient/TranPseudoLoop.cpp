// The transient time loop under the pseudo-transient operating point: a
// temporary transient job set up from the method's step settings, run in
// stretches through the real time loop.
#include "analysis/transient/TranPseudoLoop.h"

#include <memory>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "analysis/oppoint/PseudoTransient.h"
#include "analysis/transient/TranJob.h"
#include "analysis/transient/TranLoop.h"
#include "analysis/transient/TranRun.h"
#include "loadservices/Breakpoints.h"
#include "devices/load/AuxiliaryLoads.h"

namespace {

// The index of the transient descriptor, searched from the last one; -1 when
// there is none.
int transientDescriptorIndex() {
  for (int index = kAnalysisDescriptorCount - 1; index >= 0; --index) {
    const AnalysisDescriptor* descriptor = analysisDescriptor(index);
    if (descriptor && descriptor->kind == DescriptorTran)
      return index;
  }
  return -1;
}

// Owns the temporary job and lends it out through job(). The caller must make it the circuit's
// current job before run, because CKTtranRunPseudo looks the job up there and returns ER_GENERAL
// when the current one is no transient.
class TranPseudoTimeLoop final : public PseudoTransientTimeLoop {
public:
  explicit TranPseudoTimeLoop(Circuit* circuit) : job_(circuit) {
    job_.jobName = CKTinternName(circuit, "Transient");
    job_.analysisIndex = transientDescriptorIndex();
  }

  JOB* job() override { return &job_; }

  int run(Circuit* circuit, RunContext* context, Simulation* simulation, const PseudoTransientSteps& steps,
          bool firstCall, int iterationBudget) override {
    TranStepParams& params = job_.stepParams;
    // Settings from the previous stretch are wiped so that none carries over, while stepState is
    // left alone: a later stretch goes on with the step limit and breakpoint ids of the one
    // before.
    params = TranStepParams{};
    params.floorStep = steps.floorStep;
    // Stop time and steps go into both the settings and the job fields, so code reading either
    // sees the same values.
    params.tstop = job_.tstop = steps.tstop;
    params.tstep = job_.tstep = steps.tstep;
    params.maxStep = job_.tmax = steps.maxStep;
    params.method = steps.method;
    params.maxOrder = steps.maxOrder;
    params.initFix = steps.initFix;
    params.dcProgress = 1;
    params.minStep = steps.minStep;
    return CKTtranRunPseudo(circuit, context, simulation, firstCall, iterationBudget, true);
  }

private:
  TRANan job_;
};

std::unique_ptr<PseudoTransientTimeLoop> makeTimeLoop(Circuit* circuit) {
  return std::make_unique<TranPseudoTimeLoop>(circuit);
}

const PseudoTransientTimeLoopMaker kTimeLoopMaker{makeTimeLoop};
const PseudoTransientTimeLoopRegistration kTimeLoopRegistration(&kTimeLoopMaker);

} // namespace

int CKTtranRunPseudo(Circuit* circuit, RunContext* context, Simulation* simulation, bool first, int iterationBudget,
                     bool suppressOutput) {
  TRANan* job = CKTcurrentTranJob(circuit);
  if (!job)
    return ER_GENERAL;
  circuit->integMethod = job->stepParams.method;
  job->timing.start(circuit);
  if (first) {
    // The limit lies beyond any practical simulation time, so this empties the pending list. It
    // must come before CKTtranStart, which sets the breakpoints for time 0 and the stop time.
    CKTdropBreaksUpTo(circuit, Quad(1e100));
    // A nonzero code ends the call before the initial point is accepted.
    if (const int result = CKTresetHistory(circuit, false))
      return result;
    if (const int result = CKTtranStart(circuit, simulation, job, 0, suppressOutput))
      return result;
  }
  return CKTtranTimeLoop(circuit, context, simulation, iterationBudget, job, false);
}
