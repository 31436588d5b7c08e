// The "Sweep" job: the outer sweep of a multi-step run, a plain swept job
// whose parameters are the shared sweep parameters. It is never run itself:
// the job driver makes the outer iterator from it.
#include <new>

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "analysis/swept/SweepJob.h"

namespace {

JOB* sweepCreate(Circuit* circuit, int, const AnalysisDescriptor*) {
  const int target = circuit->currentJob ? circuit->currentJob->getAnalysisType() : 0;
  return new (std::nothrow) SWEEPan(circuit, target);
}

int sweepSetParm(JOB* job, int id, IFparamValue* value, const AnalysisDescriptor*) {
  return static_cast<SWEEPan*>(job)->setSweepParam(id, value);
}

int sweepAsk(JOB* job, int id, IFparamValue* out, int) { return static_cast<SWEEPan*>(job)->askSweepParam(id, out); }

const AnalysisDescriptor sweepDescriptor = {
    DescriptorSweep, "Sweep",  "Sweep Specification", kSweepParamCount, kSweepParams.data(), sweepCreate,
    destroySweptJob, sweepSetParm, sweepAsk, nullptr, nullptr, nullptr, AnalysisSweep,
};

const AnalysisDescriptorRegistration registration(6, &sweepDescriptor);

} // namespace
