// The part of a result group that comes from the circuit's current job.
#include "analysis/engine/JobOutput.h"

#include "Ckt/AnalysisJob.h"
#include "Ckt/Circuit.h"
#include "Ckt/NodeTable.h"
#include "analysis/engine/AnalysisOutput.h"

void CKTdescribeJobOutput(Circuit* circuit, AnalysisOutput* output, int fallbackKind) {
  const JOB* job = circuit->currentJob;
  CKTnameOutputVectors(circuit, output->signals.data());
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  output->analysisType = descriptor ? descriptor->kind : fallbackKind;
  output->analysisName = job->jobName;
  output->description = circuit->description;
}
