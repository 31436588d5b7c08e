// Reading the netlist and running the analysis cards of a simulation.
#include "runcontrol/SimulationRun.h"

#include <mutex>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "runcontrol/JobParams.h"
#include "runcontrol/ListFile.h"
#include "runcontrol/RunCommand.h"
#include "runcontrol/RunDesc.h"
#include "runcontrol/ScriptLines.h"
#include "runcontrol/Simulation.h"
#include "reader/deck/Deck.h"
#include "analysis/job/RunContext.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/results/ResultStore.h"
#include "platform/support/EngFormat.h"
#include "platform/support/EngNumber.h"
#include "platform/support/PathNames.h"
#include "platform/support/Seconds.h"
#include "platform/support/UserOptions.h"

namespace {

// Parallel runs read their netlists one after another.
std::mutex& netlistLock() {
  // A static local is made on the first call, and the language guarantees that this happens once
  // even when several threads arrive together.
  static std::mutex lock;
  return lock;
}

// Clears the running flag on every way out of a run, exceptions included.
class RunningScope {
public:
  // The simulation must outlive the scope, since the destructor writes to it.
  explicit RunningScope(Simulation* simulation) : simulation_(simulation) { simulation_->running = true; }
  ~RunningScope() { simulation_->running = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

private:
  Simulation* simulation_;
};

// Each call of runAnalyses works with a new context, on a resume as well, so these fields are
// taken from the request every time.
void fillContext(RunContext& context, const RunRequest& request) {
  context.local = request.local;
  context.noStart = request.noStart;
  context.outputDir = request.outputDir;
  context.sourceName = request.sourceName;
  context.netlistName = sp_SplitPath(request.netlistPath.c_str()).name;
}


// The netlist's post-processing commands, after an analysis that completed.
void runPostProcessLines(Simulation* simulation) {
  // Only commands of kind 3 are run here; others are passed over.
  for (const PostProcessCommand& line : simulation->deck().postProcessLines)
    if (line.kind == 3)
      runScriptLine(simulation, YString(line.command.str() + " /ne"), simulation->request().local);
}

// Passes the messages on and notes whether an error was among them.
class ErrorNotingHandler : public MessageHandler {
public:
  explicit ErrorNotingHandler(MessageHandler& next) : next_(next) {}
  void emit(Kind kind, const std::string& text) override {
    // Once set, the flag stays set: a warning that follows an error does not clear it.
    failed_ = failed_ || kind == Error;
    next_.emit(kind, text);
  }
  bool failed() const { return failed_; }

private:
  MessageHandler& next_;
  bool failed_ = false;
};

// The end-of-run processors that the analysis's statistical job left, with
// the data file of the job's result group; then, after an analysis that
// completed, the follow-up commands they queued. False when a processor
// failed the run or reported an error (a report or result file that could
// not be written).
bool runStatisticalPostProcesses(Simulation* simulation, RunContext& context, MessageHandler& next,
                                 bool completed) {
  // Both the processors and the follow-up commands report through this handler, so an error from
  // either makes the function return false.
  ErrorNotingHandler handler(next);
  Circuit* circuit = simulation->getCircuit();
  bool ok = true;
  if (circuit && context.runDataProcessCount() > 0) {
    std::vector<YString> dataFiles;
    const JOB* job = circuit->currentJob;
    // The group is looked up only when the job names one. Without a group or its data file the
    // processors get an empty list of files.
    if (const ResultGroup* group = job && job->groupName ? vec_FindGroup(YString(job->groupName)) : nullptr;
        group && !group->dataFile.isEmpty())
      dataFiles.push_back(group->dataFile);
    ok = context.runPostProcesses(circuit, dataFiles, handler);
  }
  // The queue is taken whatever the outcome, but the commands run only after an analysis that
  // completed.
  for (const YString& command : context.takeFollowUpCommands())
    if (completed)
      runFollowUpCommand(simulation, command, simulation->request().local, handler);
  return ok && !handler.failed();
}

// Whether every device type with instances in the circuit can continue a
// transient past the point where it ended.
bool devicesCanRestart(Circuit* circuit) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    DEVmodel* model = circuit->modelLists[type];
    // Finds the first model that has an instance. A type whose models are all without instances
    // cannot prevent a restart and is skipped.
    while (model && !model->instances)
      model = model->next;
    if (!model)
      continue;
    const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type);
    // A type that offers no capability query is taken as able to restart.
    if (!device || !device->DEVcapabilities)
      continue;
    DeviceCapabilities capabilities;
    // One instance answers for its whole type.
    device->DEVcapabilities(circuit, model->instances, &capabilities);
    if (!capabilities.transientRestart)
      return false;
  }
  return true;
}

} // namespace

// Reads in a fixed order: option lines, the netlist file, the request's extra lines, the
// libraries, and then the finishing step. False is returned only when the netlist file cannot be
// read.
bool readNetlist(Simulation* simulation, bool quiet, MessageHandler&, std::FILE* importedModels) {
  // Held until the function returns, so a parallel run waits for the whole read, library search
  // included.
  std::lock_guard lock(netlistLock());
  const RunRequest& request = simulation->request();
  SimulatorStatusInterface* status = simulation->getStatusInterface();
  if (!quiet) {
    status->start(sp_ConvertEngToReal(sp_GetStringOption("StatusUpdatePeriod").c_str()));
    status->setNetlistName(request.netlistPath.c_str());
    status->setActivity("Reading in netlist");
    status->setStatusText("Running");
  }
  // Taken after the lock was obtained, so the reported read time leaves out the wait for other
  // runs.
  const double started = seconds();
  Deck& deck = simulation->deck();
  std::vector<YString> optionLines;
  // These lines enter the deck ahead of the netlist, the optforce line before the options line.
  if (!request.optforceLine.isEmpty())
    optionLines.push_back(request.optforceLine);
  if (!request.optionsLine.isEmpty())
    optionLines.push_back(request.optionsLine);
  if (!optionLines.empty())
    deck.readStringList(optionLines);
  if (!deck.readNetlistFile(request.netlistPath, request.analysisSpec)) {
    status->runFinished();
    return false;
  }
  if (!request.extraLines.empty())
    deck.readStringList(request.extraLines);
  // A search that returns false is repeated once; the outcome of the second one is not examined.
  if (!deck.searchLibraries(importedModels))
    deck.searchLibraries(importedModels);
  deck.finishRead();
  simulation->netlistReadTime = seconds() - started;
  return true;
}

// Reads the netlist and then either checks the circuit or runs the analyses. The running flag is
// set throughout, also while reading.
int runSimulation(Simulation* simulation, bool check, bool debug, MessageHandler& handler,
                  std::FILE* importedModels) {
  RunningScope running(simulation);
  if (!readNetlist(simulation, check, handler, importedModels))
    return RunNetlistUnreadable;
  // Can only be tested once the netlist is read, as the analysis lines are counted in the deck. It
  // comes before the check branch, so a check run is refused as well.
  if (!simulation->request().groupName.isEmpty() && simulation->deck().countAnalysisLines() > 1) {
    handler.error("Cannot define appended run with multiple analyses. Ensure there is only one analysis "
                  "defined in the netlist");
    return RunFailed;
  }
  if (check)
    return simulation->checkCircuit();
  RunOptions options;
  options.debug = debug;
  return runAnalyses(simulation, true, handler, options);
}

// Builds with an empty analysis card and no extra lines, and starts no analysis. The verdict is
// printed whether or not the build succeeded.
int Simulation::checkCircuit() {
  RunContext context;
  const int result = buildCircuit(context, true, AnalysisCard(), {}) ? RunCompleted : RunFailed;
  reportToConsole();
  return result;
}

// Runs the cards from currentAnalysis on, either fresh or continuing a paused or restarted run,
// and then closes the run unless it paused. A fresh run fills the card list as it opens the list
// file; a continued one uses the list it already has.
int runAnalyses(Simulation* simulation, bool fresh, MessageHandler& handler, const RunOptions& options) {
  RunContext context;
  fillContext(context, simulation->request());
  context.optimiserSpec = simulation->deck().optimiserSpec;
  if (fresh)
    simulation->openListFileForRun(context, handler, options);
  else
    simulation->openListFileForResume(context, handler);
  // Counted only now, because openListFileForRun has just filled the list.
  const int cards = static_cast<int>(simulation->analysisCards.size());
  // A run that went through all cards left the index behind the last one: with 2 cards it is 2,
  // and becomes 1 here so that the loop enters the last card again.
  if (simulation->currentAnalysis >= cards && options.restartLast)
    simulation->currentAnalysis -= 1;

  // A run that cannot run any analysis has failed, although it completes.
  // An optimisation writes its trials to a data file of the user only when
  // it runs through: one that is to pause (or resumes after a pause) cannot.
  int result = RunFailed;
  const bool optimising = simulation->deck().optimiserSpec->parameterCount() > 0;
  const bool pausedOptimisation = optimising && (simulation->pauseAt > 0.0 || !fresh);
  if ((cards > 1 || pausedOptimisation) && simulation->hasUserDataFile())
    simulation->addError("User datafile may only be specified if a single analysis is defined");
  else if (cards == 0)
    simulation->addError("No analysis has been specified");
  else {
    bool firstBuild = true;
    if (optimising)
      result = runOptimiserLoop(simulation, fresh, context, &firstBuild, handler, options);
    else
      result = runAnalysisLoop(simulation, fresh, context, &firstBuild, handler, options);
  }
  SimulatorStatusInterface* status = simulation->getStatusInterface();
  // A paused run is not closed: it prints no verdict and no statistics, which follow when the
  // resumed run ends.
  if (result != RunPaused && result != RunNetlistUnreadable) {
    simulation->completed = true;
    simulation->reportToConsole();
    status->runFinished();
    if (std::FILE* file = context.listFile) {
      std::fputs("\nRun statistics\n==============\n\n", file);
      std::fprintf(file, "Netlist read in time = %g\n", simulation->netlistReadTime);
      // totalRunTime holds the earlier stretches only, as the present one is added at the end of
      // this function. A run of 12 seconds before a pause and 3 after it therefore prints 15.
      std::fprintf(file, "Total run time = %g seconds\n",
                   simulation->totalRunTime + seconds() - simulation->startTime);
      writeAnalysisConcluded(file);
      // A list file that lost some of its text fails the run.
      context.listFile = nullptr;
      // The context has given up the file by now, so nothing can write through it to a closed
      // file.
      if (!closeListFile(file)) {
        handler.error("Cannot write list file '%s'", context.listFilePath);
        result = RunFailed;
      }
    }
    // Cleared only here, so that a paused run still has its read time for the statistics at its
    // end.
    simulation->netlistReadTime = 0.0;
  }
  // All listed descriptors send the data they have so far, but only the current analysis's one is
  // told of the pause.
  if (result == RunPaused) {
    status->setStatusText("Paused");
    for (RunDesc* runDesc : simulation->runDescs())
      runDesc->sendDataSoFar();
    if (RunDesc* runDesc = simulation->runDesc())
      runDesc->notifyPaused();
  }
  // Done for a paused run too. resume sets a new start time, so the length of the pause is not
  // counted.
  simulation->totalRunTime += seconds() - simulation->startTime;
  return result;
}

// Runs cards until one does not complete or none is left. `fresh` tells whether the card needs a
// new circuit: when continuing, the first round uses the existing circuit, and the rounds after it
// build their own.
int runAnalysisLoop(Simulation* simulation, bool fresh, RunContext& context, bool* firstBuild,
                    MessageHandler& handler, const RunOptions& options, bool insideOptimiser) {
  int result = RunCompleted;
  // The analyses go on after one whose files could not all be written; the
  // run then fails at the end.
  bool filesWritten = true;
  SimulatorStatusInterface* status = simulation->getStatusInterface();
  while (simulation->currentAnalysis < static_cast<int>(simulation->analysisCards.size())) {
    status->clearDisplay();
    status->setNetlistName(simulation->request().netlistPath.c_str());
    const AnalysisCard card = simulation->analysisCards[static_cast<std::size_t>(simulation->currentAnalysis)];
    bool built = true;
    if (fresh) {
      const double started = seconds();
      status->setActivity("Building circuit");
      // Cleared before the build, so that after a failed build restartTransient finds nothing to
      // restart.
      simulation->analysisStarted = false;
      // The result is kept and combined only after the build, so bad analysis lines do not keep
      // the circuit from being built and its errors from being reported.
      const bool deckOk = simulation->deck().checkAnalysisLines(simulation->deviceDatabase_);
      built = simulation->buildCircuit(context, *firstBuild, card, options.extraLines) && deckOk;
      simulation->circuitBuildTime = seconds() - started;
      // Made even when the build failed. Descriptors list themselves with the simulation, so
      // replacing this pointer does not take the previous one out of that list.
      simulation->runDesc_ = new RunDesc(context.local, true, simulation);
    } else if (RunDesc* runDesc = simulation->runDesc()) {
      runDesc->notifyResumed();
    }
    if (!built)
      return RunFailed;
    // Must follow the build, which reads the deck, and happens only when nothing later in the run
    // or session will read it again.
    if (fresh && !simulation->deckReadAfterEntry())
      simulation->deck().keepReportedLinesOnly();
    *firstBuild = false;
    status->setActivity("Simulating");
    status->applyResizeMode();
    result = executeAnalysis(simulation, context, fresh, handler);
    // The viewer's last probe message of the analysis; a paused one goes on later.
    if (result != RunPaused && simulation->runDesc() && simulation->circuitDescription())
      simulation->runDesc()->finishProbesForRun(simulation->getCircuit());
    // A run of a linked series takes in the data files linked to its group.
    if (result == RunCompleted && currentLinkedRun() && simulation->runDesc() &&
        !simulation->runDesc()->appendLinkedDataFiles())
      handler.error("Cannot append the linked data files to group '%s'", simulation->runDesc()->groupName());
    // Runs after a failed analysis too, but not after a paused one, whose job is still to go on. A
    // failure is only noted here, so that the next card still runs.
    if (result != RunPaused && !runStatisticalPostProcesses(simulation, context, handler, result == RunCompleted))
      filesWritten = false;
    if (result == RunCompleted)
      status->setStatusText("Complete");
    // Only the first round can continue an existing circuit; the cards after it need a new one.
    fresh = true;
    // Within an optimisation these commands are left to runOptimiserLoop, which runs them itself
    // after a trial.
    if (result == RunCompleted && !insideOptimiser)
      runPostProcessLines(simulation);
    // Leaves before the index is advanced, so a paused run resumes at the same card. An analysis
    // given with the options also ends the loop after one round.
    if (result != RunCompleted || !options.analysis.isEmpty())
      break;
    simulation->currentAnalysis += 1;
  }
  // Only a completed result is turned into a failure; a pause or a convergence failure is reported
  // as it is.
  return result == RunCompleted && !filesWritten ? RunFailed : result;
}

// Runs all cards once for a trial, computes the fit from the results and hands it to the
// optimiser, until that is finished or a trial cannot be used. The OptimiserRun stays with the
// simulation, which lets a paused optimisation go on and its results be asked for later.
int runOptimiserLoop(Simulation* simulation, bool fresh, RunContext& context, bool* firstBuild,
                     MessageHandler& handler, const RunOptions& options) {
  // A resumed run finishes the trial it paused in before it asks for another.
  bool resumingTrial = !fresh && simulation->optimiserRun;
  // Only a new optimisation checks its specification and makes a new OptimiserRun; a resumed one
  // keeps the trials it has.
  if (!resumingTrial) {
    if (const YString problem = simulation->deck().optimiserSpec->problem(); !problem.isEmpty()) {
      simulation->addError(problem);
      return RunFailed;
    }
    simulation->optimiserRun = YRef<OptimiserRun>(new OptimiserRun(simulation->deck().optimiserSpec));
  }
  OptimiserRun& run = *simulation->optimiserRun;
  // From here on a circuit build takes the trial's parameter values, so this must be set before
  // the analysis loop runs.
  simulation->optimising = true;
  int result = RunCompleted;
  while (!run.isFinished()) {
    if (!resumingTrial && !run.nextTrial()) {
      run.setTrialValue(1e100); // outside the limits: never simulated, and no failed trial
      continue;
    }
    resumingTrial = false;
    // Asking for the next trial may itself end the optimisation, and then there is nothing to
    // simulate.
    if (!run.isFinished()) {
      result = runAnalysisLoop(simulation, fresh, context, firstBuild, handler, options, true);
      // Gives the next trial a run id of its own.
      simulation->runId += 1;
      // Only the resumed trial continues an existing circuit; later ones build theirs anew.
      fresh = true;
      // A trial that did not converge has a circuit as well, so a misspelt parameter is found
      // there too and ends the optimisation.
      if (result == RunCompleted || result == RunConvergenceFailed)
        if (Circuit* circuit = simulation->getCircuit())
          if (const YString unknown = run.unknownParameter(circuit); !unknown.isEmpty()) {
            simulation->addError(YString("Optimiser parameter '" + unknown.str() +
                                         "' (optparams) is not a parameter of the circuit"));
            result = RunFailed;
            break;
          }
      // A convergence failure does not end the optimisation: the trial is penalised and the search
      // goes on.
      if (result == RunConvergenceFailed) {
        simulation->currentAnalysis = 0;
        run.penaliseTrial();
      } else if (result != RunCompleted) {
        // A pause or a failure leaves the loop with the optimiser unfinished, so no report is
        // written below.
        break;
      } else {
        // The analysis loop left the index behind the last card; without the reset the next trial
        // would run no analysis.
        simulation->currentAnalysis = 0;
        double fit = 0.0;
        if (!run.computeFit(context, fit)) {
          simulation->addError(YString("Optimiser error: " + run.errorMessage().str()));
          result = RunFailed;
          break;
        }
        run.setTrialValue(fit);
      }
      run.writeTrialLine(context.listFile);
    }
    runPostProcessLines(simulation);
  }
  // The reports belong to an optimisation that ended by itself, not to one that was paused or
  // broken off.
  if (run.isFinished()) {
    if (run.simulatedTrials() == 0) {
      simulation->addError("Optimiser error: no trial was simulated, every one lay outside the parameter limits");
      result = RunFailed;
    }
    if (run.stoppedAtTrialLimit())
      simulation->addLateWarning(YString("Optimiser stopped without converging after its trial limit"),
                                 context.listFile);
    run.writeReport(context.listFile);
    run.writeReport(stdout);
  }
  simulation->optimising = false;
  return result;
}

bool Simulation::getOptimiserResults(YRef<OptimiserResults>& results) {
  if (!optimiserRun)
    return false;
  // Fills the object the caller passed in, or makes one when the reference is null.
  if (!results)
    results = YRef<OptimiserResults>::make();
  results->finished = optimiserRun->converged();
  return optimiserRun->getResults(results);
}

// Continues only a run that is in progress and paused and still has its circuit description.
int Simulation::resume(MessageHandler& handler) {
  if (!circ_ || !inProgress || !paused)
    return 0;
  // Restarts the clock, so that the time spent paused is not added to the run time.
  startTime = seconds();
  getStatusInterface()->setStatusText("Running");
  // The old pause time has been reached and would stop the run again at once.
  pauseAt = 0.0;
  return runAnalyses(this, false, handler, RunOptions());
}

int restartTransient(Simulation* simulation, double stopTime, MessageHandler& handler) {
  // A circuit whose build failed never ran: there is nothing to restart.
  // A transient that ran to its end goes on from its last point, into the
  // group it closed (the transient reopens it).
  if (!simulation->circuitDescription() || !simulation->analysisStarted)
    return RunCompleted;
  Circuit* circuit = simulation->getCircuit();
  // The value by which setTransientParam tells that the current analysis is no transient; other
  // nonzero values are reported as a stop time that is too early.
  constexpr int kNoTransient = 5;
  if (const int set = setTransientParam(circuit, "stopTime", stopTime); set != 0) {
    if (set == kNoTransient)
      handler.error("Cannot restart: the last analysis was not a transient");
    else
      handler.error("Cannot restart the transient: the new stop time %s is not later than %s, where it stopped",
                    sp_ConvertRealToJSEng(stopTime, 6, false), sp_ConvertRealToJSEng(circuit->time, 6, false));
    return RunFailed;
  }
  if (!devicesCanRestart(circuit))
    return RunFailed;
  // These flags give the finished run the state of a paused one, and runAnalyses then continues
  // its circuit without a new build.
  simulation->inProgress = true;
  simulation->paused = true;
  // As on resume: a pause time already reached would stop the restart at
  // its first step.
  simulation->pauseAt = 0.0;
  const YString& listFile = simulation->request().listFile;
  if (!listFile.isEmpty())
    if (std::FILE* file = std::fopen(listFile.c_str(), "a")) {
      // The header is written and the file closed before runAnalyses opens the same file again for
      // appending, so the header precedes the text of the restarted analysis.
      simulation->writeAnalysisHeader(file, true);
      std::fclose(file);
    }
  SimulatorStatusInterface* status = simulation->getStatusInterface();
  status->runStarted();
  simulation->startTime = seconds();
  status->setStatusText("Running");
  RunOptions options;
  // After a completed run the index stands behind the last card; this lets runAnalyses step back
  // to it.
  options.restartLast = true;
  return runAnalyses(simulation, false, handler, options);
}

// Makes a new current simulation from the request and runs it as a check: the netlist is read and
// the circuit built, but no analysis is started.
int runCheckOnRequest(const RunRequest& request, MessageHandler& handler) {
  return runSimulation(createCurrentSimulation(request), true, false, handler);
}

// Uses a check run for its library search, to which runSimulation passes the output file. True
// needs both a build without errors and a circuit description.
bool writeImportedModelsRun(const YString& netlistPath, std::FILE* output, MessageHandler& handler) {
  RunRequest request;
  request.netlistPath = netlistPath;
  Simulation* simulation = createCurrentSimulation(request);
  return runSimulation(simulation, true, false, handler, output) == RunCompleted && simulation->circuitDescription();
}
