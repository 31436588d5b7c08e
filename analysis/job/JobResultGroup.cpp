// Opening the current job's result group.
#include "analysis/job/JobResultGroup.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/JobOutput.h"
#include "analysis/job/RunContext.h"

// The output is filled from the job first and from `shape` second, so that the shape wins where
// both set a field. What the output holds after its begin is then copied into the job.
int CKTopenJobGroup(Circuit* circuit, RunContext* context, Simulation* simulation, RunDesc* runDesc,
                    const ResultGroupShape& shape) {
  JOB* job = circuit->currentJob;
  AnalysisOutput output(circuit, context && context->local, CKTnumOutputVectors(circuit), nullptr);
  CKTdescribeJobOutput(circuit, &output, 0);
  if (shape.independentName)
    output.independentName = shape.independentName;
  for (int k = 0; k < 3; ++k) {
    output.dataTypes[k] = shape.dataTypes[k];
    output.flags[k] = shape.flags[k];
  }
  output.integers[0] = 0;
  output.integers[1] = shape.dataKind;
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  // These are stored even when the begin failed, so the caller has to go by the result. The name
  // is interned because `output` ends with this function.
  job->runDesc = output.runDesc;
  job->groupName = CKTinternName(circuit, output.groupName.c_str());
  job->resultGroupType = output.integers[1];
  return result;
}
