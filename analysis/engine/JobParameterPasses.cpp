// Dispatch of the job parameter passes to the installed implementation.
#include "analysis/engine/JobParameterPasses.h"

#include "Ckt/SimErrorCode.h"

int CKTevaluateJobParameters(Circuit* circuit, RunContext* context) {
  const JobParameterPasses* passes = InstalledTable<JobParameterPasses>::get();
  return passes && passes->evaluateJobParameters ? passes->evaluateJobParameters(circuit, context) : OK;
}

int CKTevaluateStepParameters(Circuit* circuit, RunContext* context, YRef<SweepIterator> iterator) {
  const JobParameterPasses* passes = InstalledTable<JobParameterPasses>::get();
  return passes && passes->evaluateStepParameters ? passes->evaluateStepParameters(circuit, context, iterator) : OK;
}
