// One run of one netlist: its request, the deck the netlist is read into, the
// circuit description of the current analysis, the analysis cards, the run
// descriptors that write results, the run's messages, timing and state flags;
// and the process-wide current simulation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <vector>

#include "runcontrol/RunRequest.h"
#include "reader/entry/NetlistCircuitEntry.h"
#include "reader/line/AnalysisCard.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/QzException.h"
#include "platform/support/RunFiles.h"
#include "platform/support/YString.h"
#include "statistics/optimiser/OptimiserRun.h"

class Circuit;
class CircuitDescription;
class Deck;
class DeviceDatabaseInterface;
class RunContext;
class RunDesc;
class SimulatorStatusInterface;
struct RunOptions;

// Run results of the run functions.
enum RunResult : int {
  RunCompleted = 0,
  RunFailed = 1,
  RunPaused = 2,
  RunConvergenceFailed = 3,
  RunNetlistUnreadable = 4,
};

// Where a simulation stands, as GetSimulatorStatus reports it.
enum RunState : int {
  StatePaused = 0,
  StateInProgress = 1,
  StateConvergenceFail = 2,
  StateSimErrors = 3,
  StateNetlistErrors = 4,
  StateWarnings = 5,
  StateComplete = 6,
  StateNone = 7,
};

class SimulationException : public QzException {
public:
  SimulationException(int code, const char* message);
  const char* what() const noexcept override { return message_; }
  const char* name() const noexcept override { return "SimulationException"; }
  int code() const { return code_; }

private:
  int code_;
  char message_[1000];
};

class Simulation {
public:
  // Errors and warnings reported to it go to the simulation's lists; other
  // kinds are dropped.
  class SimulationMessageHandler : public MessageHandler {
  public:
    explicit SimulationMessageHandler(Simulation* owner) : owner_(owner) {}
    void emit(Kind kind, const std::string& text) override;

  private:
    Simulation* owner_;
  };

  explicit Simulation(const RunRequest& request, SimulatorStatusInterface* status = nullptr);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  int getRunState() const;
  SimulatorStatusInterface* getStatusInterface() const;
  // The circuit record of the current description; throws
  // SimulationException 8 "No circuit loaded" without one.
  Circuit* getCircuit() const;
  CircuitDescription* circuitDescription() const { return circ_.get(); }
  Deck& deck() const { return *deck_; }
  const RunRequest& request() const { return request_; }
  // The lines of the deck's main list: none before a netlist was read.
  int getDeckLineCount() const;

  bool requestPause();
  void requestAbort();
  // The deck's title without its leading '*', blanks and tabs.
  YString getTitle() const;
  YString getCurrentGroupName() const;
  void getGroupAndLabel(YString& groupName, YString& divisionLabel, bool& stepped) const;
  // Keeps the store's group `group` when it holds the results of the
  // transient that ran to its end, so that a restart can go on writing it;
  // the simulation lets it go (and the data file made to go with it) when
  // deleted. False, keeping nothing, when the current analysis is no
  // transient or wrote another group.
  bool holdTransientGroup(const YString& group);
  bool hasUserDataFile() const { return !request_.dataFile.isEmpty(); }
  // A pause was asked for, or the pause time is reached at x.
  bool isPauseDue(double x) const;
  bool hasNetlistErrors() const;
  // Opens a file that device code names for reading: the netlist's embedded
  // file of that name, else the file at the translated logical path, which
  // is recorded as the run's input `what` (null, with the reason in
  // `refusal`, when the run writes it). A file opened is recorded with the
  // circuit description, so that a later open of the name finds the same file.
  std::FILE* openInput(const char* name, const char* what, YString& refusal);
  // The files the run reads and writes; the calling thread's current run's
  // files while the simulation is its current one.
  RunFiles& files() { return files_; }

  void addError(const YString& text) { errors.push_front(text); }
  void addWarning(const YString& text) { warnings.push_front(text); }
  // A warning raised after the last analysis wrote its messages: kept with
  // the others and written to the list file (if any) at once.
  void addLateWarning(const YString& text, std::FILE* listFile);

  // Run descriptors list themselves here while they exist.
  void addRunDesc(RunDesc* runDesc) { runDescs_.push_front(runDesc); }
  void removeRunDesc(RunDesc* runDesc) { runDescs_.remove(runDesc); }
  const std::list<RunDesc*>& runDescs() const { return runDescs_; }
  RunDesc* runDesc() const { return runDesc_; }
  // Every run descriptor sends its group's last probe message; throws
  // SimulationException 8 without a circuit.
  void announceRunDescs();

  // Builds a fresh circuit description from the deck for the card; true
  // when it has no errors.
  bool buildCircuit(RunContext& context, bool firstBuild, const AnalysisCard& card,
                    const std::vector<YString>& extraLines);
  // Whether the deck is read after the circuit of the current analysis is
  // entered: by a later analysis or step, post-run commands, or the commands
  // of a session that outlives the run.
  bool deckReadAfterEntry() const;
  // 0 when the circuit built without errors, 1 otherwise.
  int checkCircuit();
  // Continues a paused run; 0 when there is nothing to continue.
  int resume(MessageHandler& handler);

  // The list-file report.
  void openListFileForRun(RunContext& context, MessageHandler& handler, const RunOptions& options);
  void openListFileForResume(RunContext& context, MessageHandler& handler);
  void writeAnalysisHeader(std::FILE* file, bool restart) const;
  bool printErrors(std::FILE* file) const;
  bool printWarnings(std::FILE* file) const;
  bool printMessages(std::FILE* file) const;
  // The end-of-run verdict on standard output.
  void reportToConsole() const;

  // Run state, in the order of the run (see the run functions).
  bool inProgress = false;
  bool paused = false;
  bool completed = false;
  bool convergenceFailed = false;
  bool abortRequested = false;
  bool pauseRequested = false;
  bool running = false;
  bool pauseAllowed = true;
  // The circuit built for the current card has started its analysis: only
  // then is there a transient to restart.
  bool analysisStarted = false;
  std::list<YString> errors;   // newest first
  std::list<YString> warnings; // newest first
  std::vector<AnalysisCard> analysisCards;
  int currentAnalysis = 0;
  double totalRunTime = 0.0;
  double netlistReadTime = 0.0;
  double startTime = 0.0;
  double pauseAt = 0.0;
  std::uint32_t runId;
  double circuitBuildTime = 0.0;
  // The optimisation of the run, kept after it ends for its results; each
  // circuit built while `optimising` takes the trial's parameter values.
  YRef<OptimiserRun> optimiserRun;
  bool optimising = false;
  // The optimisation's results: false without an optimisation or before its
  // first valued trial; the finished flag tells whether it converged.
  bool getOptimiserResults(YRef<OptimiserResults>& results);

private:
  friend int runAnalysisLoop(Simulation* simulation, bool fresh, RunContext& context, bool* firstBuild,
                             MessageHandler& handler, const RunOptions& options, bool insideOptimiser);

  // First, so that it outlives what the other members do as they go.
  RunFiles files_;
  SimulationMessageHandler messageHandler_{this};
  DeviceDatabaseInterface* deviceDatabase_;
  NetlistCircuitEntry entry_;
  std::unique_ptr<Deck> deck_;
  std::unique_ptr<CircuitDescription> circ_;
  RunRequest request_;
  std::list<RunDesc*> runDescs_;
  RunDesc* runDesc_ = nullptr;
  SimulatorStatusInterface* status_;
  YString heldGroup_;
};

// The current simulation, one per thread: the command thread's, which the
// run-control commands act on, or that of a parallel run on its own thread.
// getCurrentSimulation makes an empty one when there is none.
Simulation* getCurrentSimulation();
Simulation* createCurrentSimulation(const RunRequest& request);
void destroyCurrentSimulation(bool notify);

// Makes a simulation that the caller owns the calling thread's current one
// for the scope's lifetime; the thread has none afterwards.
class ActiveSimulationScope {
public:
  explicit ActiveSimulationScope(Simulation* simulation);
  ~ActiveSimulationScope();
  ActiveSimulationScope(const ActiveSimulationScope&) = delete;
  ActiveSimulationScope& operator=(const ActiveSimulationScope&) = delete;
};

// Host service: the netlist path of the current simulation's run request;
// true.
bool devif_GetNetlistPath(YString* path);
