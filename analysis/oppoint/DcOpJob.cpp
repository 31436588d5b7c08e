// The DC operating-point analysis and its row of the descriptor table.
#include "analysis/oppoint/DcOpJob.h"

#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/oppoint/CktOp.h"
#include "analysis/job/DoJob.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/job/JobResultGroup.h"
#include "analysis/reports/OpReport.h"
#include "analysis/job/RunContext.h"

namespace {

// Makes the DC operating point available as an analysis job through a descriptor registered during
// static initialisation. The run solves first, then opens the result group, writes a single data
// point and the optional report, and ends the group.
constexpr int kDcopDescriptorIndex = 2;

JOB* dcopCreate(Circuit* circuit, int, const AnalysisDescriptor*) { return new DcOp(circuit); }

void dcopDestroy(JOB* job) { delete job; }

// The analysis takes no parameters: setting or asking for one is refused with E_BADPARM, and the
// value is left untouched.
int dcopNoParam(JOB*, int, IFparamValue*, const AnalysisDescriptor*) { return E_BADPARM; }
int dcopNoAsk(JOB*, int, IFparamValue*, int) { return E_BADPARM; }

const AnalysisDescriptor dcopDescriptor = {
    DescriptorDCOP, "DCOP",  "DC Operating point analysis",
    0,              nullptr, dcopCreate,
    dcopDestroy,    dcopNoParam, dcopNoAsk,
    dcopRun,        nullptr, nullptr,
    AnalysisDCOP,
};

// Defined after dcopDescriptor because objects in one source file are initialised in order, so the
// row is complete when its address is handed over.
const AnalysisDescriptorRegistration registration(kDcopDescriptorIndex, &dcopDescriptor);

} // namespace

int CKTopenOpGroup(Circuit* circuit, RunContext* context, Simulation* simulation, RunDesc* runDesc) {
  const ResultGroupShape shape{{4, 0, 4}, {false, true, false}, 1};
  const int result = CKTopenJobGroup(circuit, context, simulation, runDesc, shape);
  // A name the context already has is kept; the job's name only fills an empty one.
  if (context && context->groupName().isEmpty())
    context->setGroupName(circuit->currentJob->groupName);
  return result;
}

int dcopRun(Circuit* circuit, JobRunRecord* step) {
  int result = CKTopForJob(circuit, step->runContext, step->simulation, 1, circuit->optionBlock->itl1);
  // Returning before the group is opened means a failed solve has no group to end.
  if (result != OK)
    return result;
  result = CKTopenOpGroup(circuit, step->runContext, step->simulation, step->runDesc);
  JOB* job = circuit->currentJob;
  if (result == OK)
    result = CKTdumpRealPoint(circuit, 0.0, job->runDesc, AnalysisDCOP, true, false);
  if (result == OK && !circuit->optionBlock->noOpInfo)
    result = CKTwriteOpReport(circuit, step->runContext, step->text.c_str());
  // From here on the group is ended whatever the result, and a failed point or report is still
  // returned. The pointer is cleared afterwards so that the job does not keep a descriptor of an
  // ended group.
  outputEndGroup(job->runDesc, step->simulation, step->runContext);
  job->runDesc = nullptr;
  return result;
}
