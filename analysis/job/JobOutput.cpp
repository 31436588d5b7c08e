// The part of a result group that comes from the circuit's current job.
#include "analysis/job/JobOutput.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/NodeTable.h"
#include "analysis/job/AnalysisOutput.h"

void CKTdescribeJobOutput(Circuit* circuit, AnalysisOutput* output, int fallbackKind) {
  const JOB* job = circuit->currentJob;
  CKTnameOutputVectors(circuit, output->signals.data());
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  output->analysisType = descriptor ? descriptor->kind : fallbackKind;
  output->analysisName = job->jobName;
  output->description = circuit->description;
}
