// Filling and opening the result groups of the swept analyses.
#include "analysis/multistep/SweepGroups.h"

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/job/DoJob.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/job/JobOutput.h"
#include "analysis/job/RunContext.h"
#include "analysis/swept/SweepJob.h"
#include "analysis/swept/SweptRunner.h"
#include "platform/support/PhysType.h"

namespace {

// Describes a swept analysis or its DC operating point in an AnalysisOutput, opens a result group
// from it and carries the resulting names back. openResultGroup takes the label of the inner
// variable from sweepLabel and stores the group's names in the job, while openDcOpGroup hands its
// group's name to the caller. writeDcOpGroup runs the whole sequence for a single point: open,
// write, end. These functions work on the circuit's current job, which must be set before the
// opening calls.
constexpr int kRealValues = 4;
constexpr int kOpGroupType = 1;
constexpr int kTemperaturePhysType = 22;

// A missing context counts as not local.
bool localData(RunContext* context) { return context && context->local; }

// Goes from the instance to its type's value parameter and from there to that parameter's physical
// type. A failed lookup gives 0, so an unknown device still gets its label.
int devicePhysType(Circuit* circuit, const YString& deviceName) {
  int type = -1;
  DEVinstance* instance = nullptr;
  if (CKTfindInstance(circuit, &type, &instance, deviceName.c_str(), false) != OK || !instance)
    return 0;
  const IFparamInfo* info = nullptr;
  const int id = CKTvalueParamId(circuit, type);
  if (id < 0 || !circuit->deviceDatabase->instanceParamById(id, type, &info) || !info)
    return 0;
  return sp_GetPhysTypeFromString(info->physicalType);
}

} // namespace

// Parameter "rload" gives "#rload", and parameter "vto" of model "nmos1" gives "nmos1(vto)".
// `physType` may be null.
void sweepLabel(const SWEEPan& job, Circuit* circuit, YString* label, std::int32_t* physType) {
  std::int32_t type = 0;
  switch (job.sweepType) {
  case SweepTypeParam:
    *label = YString("#");
    *label += job.paramName.view();
    break;
  case SweepTypeDevice:
    *label = job.deviceName;
    type = devicePhysType(circuit, job.deviceName);
    break;
  case SweepTypeModel:
    *label = job.modelName;
    *label += "(";
    *label += job.paramName.view();
    *label += ")";
    break;
  case SweepTypeTemp:
    *label = "Temperature";
    type = kTemperaturePhysType;
    break;
  case SweepTypeFreq:
    *label = "Frequency";
    type = PT_HERTZ;
    break;
  case SweepTypeMonteCarlo:
  case SweepTypeRepeat:
    *label = "Count";
    type = PT_NONE;
    break;
  case SweepTypeSensitivity:
    *label = "case";
    type = PT_NONE;
    break;
  case SweepTypeWorstCase:
    *label = "wc";
    type = PT_NONE;
    break;
  // Snapshot, script and optimiser sweeps end here with an empty label. `physType` is left
  // unwritten, so the caller must give it a starting value.
  default:
    *label = YString();
    return;
  }
  if (physType)
    *physType = type;
}

int openResultGroup(Circuit* circuit, Simulation* simulation, SweptAnalysis* analysis, YString dcOpGroupName,
                    const DivisionData& division, bool runFlag, int runKind, RunDesc* runDesc,
                    RunContext* context) {
  // The cast is unchecked: the current job must be a SWEEPan.
  auto* job = static_cast<SWEEPan*>(circuit->currentJob);
  AnalysisOutput output(circuit, localData(context), analysis->getOutputCount(circuit), &division);
  analysis->nameOutputs(circuit, output.signals.data());
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  output.analysisType = descriptor ? descriptor->kind : 0;
  output.analysisName = job->jobName;
  output.description = circuit->description;
  std::int32_t xPhysType = 0;
  sweepLabel(*job, circuit, &output.independentName, &xPhysType);
  output.dataTypes[0] = kRealValues;
  output.dataTypes[1] = analysis->getOutputValueType();
  output.dataTypes[2] = xPhysType;
  output.integers[0] = analysis->getGroupKind();
  output.integers[1] = analysis->getResultGroupType();
  output.sweptValue = runFlag;
  output.runKind = runKind;
  output.userRunName = job->runName ? job->runName : "";
  if (context && !context->groupName().isEmpty())
    dcOpGroupName = context->groupName();
  // A group name from the context has already replaced the caller's. A small-signal analysis still
  // without one records "none"; any other keeps the name empty, which becomes a null pointer in
  // the job.
  if (analysis->isSmallSignal() && dcOpGroupName.isEmpty())
    dcOpGroupName = "none";
  output.dcOpGroupName = dcOpGroupName;
  // The output goes in by address, and its run description, group name and group type are read
  // back afterwards, so the job must be filled after this call. That happens on failure too, and
  // the code is returned at the end.
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  job->runDesc = output.runDesc;
  job->groupName = CKTinternName(circuit, output.groupName.c_str());
  job->dcOpGroupName = dcOpGroupName.isEmpty() ? nullptr : CKTinternName(circuit, dcOpGroupName.c_str());
  job->resultGroupType = output.integers[1];
  if (job->label && context)
    context->setAnalysisGroups(job->label, job->groupName, job->dcOpGroupName ? job->dcOpGroupName : "");
  return result;
}

// Both data types are real here and there is no x quantity, whatever the swept analysis itself
// produces. `groupName` is set even when the opening fails.
int openDcOpGroup(Circuit* circuit, Simulation* simulation, YString* groupName, const DivisionData* division,
                  RunDesc* runDesc, RunContext* context) {
  JOB* job = circuit->currentJob;
  AnalysisOutput output(circuit, localData(context), CKTnumOutputVectors(circuit), division);
  CKTdescribeJobOutput(circuit, &output, 0);
  output.dataTypes[0] = kRealValues;
  output.dataTypes[1] = kRealValues;
  output.dataTypes[2] = 0;
  output.integers[0] = 0;
  output.integers[1] = kOpGroupType;
  output.flags[0] = output.flags[1] = output.flags[2] = true;
  output.userRunName = job->runName ? job->runName : "";
  const int result = CKTbeginAnalysisOutput(circuit, &output, simulation, runDesc);
  *groupName = output.groupName.isEmpty() ? YString("none") : output.groupName;
  return result;
}

// The point is written only if the group opened, but the group is ended in either case. The result
// is that of the first step that failed.
int writeDcOpGroup(Circuit* circuit, Simulation* simulation, YString* groupName, RunContext* context) {
  LazyRunDesc holder(localData(context));
  RunDesc* runDesc = holder.get();
  int result = openDcOpGroup(circuit, simulation, groupName, nullptr, runDesc, context);
  if (result == OK)
    result = CKTdumpRealPoint(circuit, 0.0, runDesc, AnalysisDCOP, false, false);
  outputEndGroup(runDesc, simulation, context);
  return result;
}
