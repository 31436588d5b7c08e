// The analyses' output operations as run control serves them: opening a
// result group on the run descriptor, writing points, divisions, the end of
// a group, and the stop poll between points.
#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamValue.h"
#include "runcontrol/ConsoleAbort.h"
#include "runcontrol/RunDesc.h"
#include "runcontrol/Simulation.h"
#include "runcontrol/UserQuestions.h"
#include "analysis/job/AnalysisOutput.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/EngNumber.h"
#include "platform/support/InterruptSignal.h"
#include "platform/support/Seconds.h"
#include "platform/support/UserQuestion.h"
#include "platform/results/ResultStore.h"

namespace {

// Polls closer together than this answer from the request flags alone.
constexpr double kFullPollInterval = 0.1;

SimulatorStatusInterface* statusOf(Simulation* simulation) {
  return simulation ? simulation->getStatusInterface() : getCurrentStatus();
}

// A label "name = value" (blanks, tabs or '=' between) becomes the division
// text of that name and value; a single word stays as it is.
YString divisionLabelText(const YString& label) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : label.str()) {
    if (c == ' ' || c == '\t' || c == '=') {
      if (!token.empty())
        tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty())
    tokens.push_back(token);
  if (tokens.size() < 2)
    return label;
  return vec_ComposeDivisionString(YString(tokens[0]), sp_ConvertEngToReal(tokens[1].c_str()), 0);
}

// Reopens the group of an analysis that ran to its end, for the points by
// which it goes on: the group keeps its divisions, segments, attributes and
// data file, which is written again with every point when the group ends.
int continueOutput(AnalysisOutput* output, Simulation* simulation, RunDesc* runDesc) {
  if (!runDesc->beginGroup(*output, simulation)) {
    CKTwriteError(output->circuit, "The group '%s' doesn't exist.", output->continuedGroup);
    return ER_GENERAL;
  }
  output->groupName = runDesc->groupName();
  if (!runDesc->initOutput(output->circuit, true, simulation && simulation->hasUserDataFile()))
    return ER_GENERAL;
  if (runDesc->swept())
    runDesc->probeStart();
  statusOf(simulation)->setGroupName(output->groupName.c_str());
  return OK;
}

int beginOutput(AnalysisOutput* output, Simulation* simulation, RunDesc* runDesc) {
  output->runDesc = runDesc;
  if (runDesc && !output->continuedGroup.isEmpty())
    return continueOutput(output, simulation, runDesc);
  YString targetGroup, label;
  bool stepped = false;
  if (simulation)
    simulation->getGroupAndLabel(targetGroup, label, stepped);
  const bool hasTargetGroup = !targetGroup.isEmpty();
  if (!label.isEmpty())
    label = divisionLabelText(label);
  if (!runDesc)
    return OK;
  // A group whose vectors the sink could not make takes no points: the
  // analysis fails rather than run without output.
  if (!runDesc->beginGroup(*output, simulation)) {
    CKTwriteError(output->circuit, "The group '%s' doesn't exist.", runDesc->groupName());
    return ER_GENERAL;
  }
  const DivisionData division =
      output->division.name.isEmpty() && output->division.label.isEmpty() ? DivisionData(YString(), 0.0, 0, label)
                                                                           : output->division;
  runDesc->addGroupDivision(division);
  if (hasTargetGroup)
    runDesc->endSegments();
  output->groupName = runDesc->groupName();
  runDesc->setAttribute("Analysis", output->analysisName);
  runDesc->setAttribute("DCopGroup", output->dcOpGroupName.isEmpty() ? output->groupName : output->dcOpGroupName);
  if (!output->userRunName.isEmpty())
    runDesc->setAttribute("UserRunName", output->userRunName);
  if (!runDesc->initOutput(output->circuit, hasTargetGroup, simulation && simulation->hasUserDataFile()))
    return ER_GENERAL;
  if (runDesc->swept())
    runDesc->probeStart();
  statusOf(simulation)->setGroupName(output->groupName.c_str());
  return OK;
}

int writePoint(Circuit* circuit, RunDesc* runDesc, double x, const IFparamValue* record, bool extendEvents,
               bool eventsOnly) {
  return runDesc->writePoint(circuit, x, *record, extendEvents, eventsOnly) ? OK : E_WRITEDATAERROR;
}

bool readsNodeValues(RunDesc* runDesc) { return runDesc->readsNodeValues(); }

void addDivision(Circuit*, RunDesc* runDesc, const DivisionData* division) {
  if (!runDesc || !division)
    return;
  runDesc->addGroupDivision(*division);
  runDesc->endSegments();
}

// A data file that could not be written to the end fails the run.
int endGroup(RunDesc* runDesc, Simulation* simulation, RunContext*) {
  const bool written = runDesc->endGroup();
  statusOf(simulation)->groupEnded();
  if (written)
    return OK;
  if (simulation)
    simulation->addError(YString("Cannot write data file '" + runDesc->dataFilePath().str() + "'"));
  return E_WRITEDATAERROR;
}

int writeVectorValues(Circuit*, RunDesc* runDesc, const char* name, const double* x, const double* y, int count) {
  return runDesc ? runDesc->writeVectorValues(name, x, y, count) : 2;
}

// A paused analysis shows its viewer the data so far at once.
void updateProbes(RunDesc* runDesc, Circuit* circuit) {
  if (runDesc->swept())
    runDesc->probeFlush(circuit, true);
}

std::int64_t writeBufferFaults(RunDesc* runDesc) { return runDesc->writeBufferFaults(); }
void flushVectors(RunDesc* runDesc) { runDesc->flushAllVectors(); }

RunDesc* newRunDesc(bool localData) { return new RunDesc(localData, false, nullptr); }
void deleteRunDesc(RunDesc* runDesc) { delete runDesc; }

// 0 go on, 1 pause, 46 abort. A pause that the analysis cannot resume from
// is never answered quickly: only the full check may turn it into an abort.
int stopPoll(RunDesc* runDesc, Simulation* simulation, int canResume, double x) {
  if (!simulation)
    return OK;
  // Runs on several threads each poll on their own schedule.
  thread_local double lastFullCheck = 0.0;
  const double now = seconds();
  if (now - lastFullCheck <= kFullPollInterval) {
    if (simulation->abortRequested)
      return E_USERABORT;
    if (canResume && simulation->isPauseDue(x))
      return 1;
    return OK;
  }
  lastFullCheck = now;
  // Commands and requests of a front end, and its end, are handled here during a run.
  executeAutoFunction("ProcessEvents");
  // With a status window the user stops the run there, not on the console.
  if (!hasStatusWindow() && takeInterruptFlag() && confirmAbort(stdin, stdout))
    simulation->requestPause();
  if (!simulation->isPauseDue(x))
    return OK;
  simulation->pauseRequested = false;
  // Where the analysis cannot resume, the user chooses between an abort and going on.
  if (!simulation->abortRequested && !canResume) {
    if (!sp_AskUserYesNo(kAbortOnlyQuestion, kAbortOnlyTitle))
      return OK;
    simulation->requestAbort();
    simulation->pauseRequested = false;
  }
  const bool abort = simulation->abortRequested;
  // The viewer shows the data up to the stop when an update is due.
  if (runDesc && runDesc->swept() && simulation->circuitDescription())
    runDesc->probeFlush(simulation->getCircuit(), false);
  return abort ? E_USERABORT : 1;
}

const RunControlServices kServices{statusOf,   stopPoll,     beginOutput,       writePoint, addDivision,
                                   endGroup,   updateProbes, writeVectorValues, newRunDesc, deleteRunDesc,
                                   readsNodeValues, writeBufferFaults, flushVectors};
const RunControlServicesRegistration kRegistration(&kServices);

} // namespace
