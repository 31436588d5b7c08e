// The running analysis' independent variable.
#include "analysis/job/AnalysisValue.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "analysis/swept/SweptRunner.h"

// Chooses the source of the value by the descriptor kind of the current job, not by the job's name
// or parameters.
double devif_GetAnalysisValue(Circuit* circuit) {
  JOB* job = circuit ? circuit->currentJob : nullptr;
  const AnalysisDescriptor* descriptor = job ? analysisDescriptor(job->analysisIndex) : nullptr;
  if (!descriptor)
    return 0.0;
  switch (descriptor->kind) {
  case DescriptorTran:
    return circuit->time;
  case DescriptorDC:
  case DescriptorAC:
  case DescriptorNoise:
  case DescriptorTF: {
    // Starts at 0 because no status is checked: if the call stores nothing, 0 is returned.
    double value = 0.0;
    CKTgetSweepPointValue(circuit, &value);
    return value;
  }
  default:
    return 0.0;
  }
}
