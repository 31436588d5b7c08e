// The simulation object: construction, state, message lists, pause and abort
// requests, and the process-wide current simulation.
#include "runcontrol/Simulation.h"

#include <chrono>
#include <cstring>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/CircuitJobs.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "runcontrol/RunDesc.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/results/ResultStore.h"
#include "platform/support/Seconds.h"

namespace {

// The current simulation of the calling thread: the command thread's, or the
// one a parallel run thread runs. The thread owns it unless it only lends it.
struct CurrentSlot {
  Simulation* simulation = nullptr;
  bool owned = true;
  // Runs when the thread ends, so a simulation the thread owns does not outlive it.
  ~CurrentSlot() {
    if (owned)
      delete simulation;
  }
};

CurrentSlot& currentSlot() {
  // One slot per thread keeps parallel runs from replacing each other's simulation.
  thread_local CurrentSlot slot;
  return slot;
}

// Puts the simulation in the slot; its files become the thread's current
// run's files.
void fillSlot(CurrentSlot& slot, Simulation* simulation, bool owned) {
  slot.simulation = simulation;
  slot.owned = owned;
  // The pointer leads into the simulation itself, so the slot and the current files have to change
  // together.
  sp_SetCurrentRunFiles(simulation ? &simulation->files() : nullptr);
}

// Deletes the slot's simulation when the thread owns it and empties the slot.
void clearSlot(CurrentSlot& slot) {
  // The simulation is still in the slot while its destructor runs; the slot and the files pointer
  // are reset just after.
  if (slot.owned)
    delete slot.simulation;
  fillSlot(slot, nullptr, true);
}

// Identifiers unique within the process: the system time in microseconds,
// or one more than the last when the clock has not moved on.
std::uint32_t nextRunId() {
  static std::uint32_t last = 0;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint32_t id = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  // The cast keeps 32 bits of the microseconds, which wrap about every 71.6 minutes. After a wrap
  // the clock's value is below `last`, and identifiers go up by one until it catches up.
  if (id <= last)
    id = last + 1;
  last = id;
  return id;
}

} // namespace

SimulationException::SimulationException(int code, const char* message) : code_(code) {
  std::strncpy(message_, message ? message : "", sizeof message_ - 1);
  // strncpy writes no terminator when the text fills the buffer, so longer messages are cut and
  // ended here.
  message_[sizeof message_ - 1] = '\0';
}

// Feeds the lists that getRunState() reads; messages of other kinds are dropped.
void Simulation::SimulationMessageHandler::emit(Kind kind, const std::string& text) {
  if (kind == Error)
    owner_->addError(YString(text));
  else if (kind == Warning)
    owner_->addWarning(YString(text));
}

Simulation::Simulation(const RunRequest& request, SimulatorStatusInterface* status)
    : runId(nextRunId()), deviceDatabase_(CKTprocessDeviceDatabase()),
      deck_(std::make_unique<Deck>(deviceDatabase_, entry_)), request_(request),
      status_(status ? status : getCurrentStatus()) {
  analysisCards.reserve(5);
}

Simulation::~Simulation() {
  // Each run descriptor takes itself out of the list when deleted.
  const std::list<RunDesc*> owned = runDescs_;
  for (RunDesc* runDesc : owned)
    delete runDesc;
  circ_.reset();
  deck_.reset();
  // The group accepted by holdTransientGroup() lives as long as the simulation and is destroyed
  // with it.
  if (!heldGroup_.isEmpty())
    vec_DestroyGroup(heldGroup_, true);
}

// The order of the tests is the precedence: a run that completed with one warning answers
// StateWarnings, and StateComplete is left for runs without errors or warnings.
int Simulation::getRunState() const {
  if (paused)
    return StatePaused;
  if (inProgress)
    return StateInProgress;
  if (convergenceFailed)
    return StateConvergenceFail;
  if (!errors.empty())
    return StateSimErrors;
  if (hasNetlistErrors())
    return StateNetlistErrors;
  if (deck_->hasWarnings() || !warnings.empty() || (circ_ && !circ_->warnings().empty()))
    return StateWarnings;
  if (completed)
    return StateComplete;
  return StateNone;
}

SimulatorStatusInterface* Simulation::getStatusInterface() const {
  // The inert object stands in for a missing status, so requestPause() and requestAbort() can call
  // it without a null test.
  return status_ ? status_ : inertStatusObject();
}

// Throws rather than answering null; members that must work before a circuit is loaded test circ_
// themselves.
Circuit* Simulation::getCircuit() const {
  if (!circ_)
    throw SimulationException(8, "No circuit loaded");
  return circ_->circuit();
}

void Simulation::announceRunDescs() {
  // Fetched before the loop, so this throws without a circuit even when there are no run
  // descriptors.
  Circuit* circuit = getCircuit();
  for (RunDesc* runDesc : runDescs_)
    runDesc->finishProbes(circuit);
}

// Only sets a flag, which takes effect when isPauseDue() is next asked. False means that pausing
// is not allowed now and nothing was changed.
bool Simulation::requestPause() {
  if (pauseAllowed) {
    pauseRequested = true;
    getStatusInterface()->setStatusText("Pause requested");
  }
  return pauseAllowed;
}

void Simulation::requestAbort() {
  // An abort sets the pause flag as well, so that isPauseDue() turns true; unlike a pause, it does
  // not depend on pauseAllowed.
  pauseRequested = true;
  abortRequested = true;
  getStatusInterface()->setStatusText("Abort requested");
}

YString Simulation::getTitle() const {
  const std::string& title = deck_->title.str();
  // Drops leading comment stars and blanks: "* RC filter" gives "RC filter", and a title of
  // nothing else gives an empty one.
  const std::size_t start = title.find_first_not_of("* \t");
  return YString(start == std::string::npos ? std::string() : title.substr(start));
}

YString Simulation::getCurrentGroupName() const {
  if (!circ_ || !circ_->circuit()->currentJob || !circ_->circuit()->currentJob->groupName)
    return YString();
  return YString(circ_->circuit()->currentJob->groupName);
}

void Simulation::getGroupAndLabel(YString& groupName, YString& divisionLabel, bool& stepped) const {
  groupName = request_.groupName;
  divisionLabel = request_.divisionLabel;
  stepped = request_.steppedGroup;
}

// Accepts the group only when the transient job is the circuit's current job and its group name
// matches, ignoring case. On success the simulation becomes responsible for destroying the group.
bool Simulation::holdTransientGroup(const YString& group) {
  if (!circ_ || group.isEmpty())
    return false;
  Circuit* circuit = circ_->circuit();
  JOB* transient = nullptr;
  if (CKTfindJob(circuit, &transient, DescriptorTran) != OK || !transient || transient != circuit->currentJob ||
      !transient->groupName || !group.equalsNoCase(transient->groupName))
    return false;
  heldGroup_ = group;
  return true;
}

int Simulation::getDeckLineCount() const { return static_cast<int>(deck_->topLines.size()); }

bool Simulation::isPauseDue(double x) const { return pauseRequested || (pauseAt > 0.0 && x >= pauseAt); }

bool Simulation::hasNetlistErrors() const { return deck_->hasErrors() || (circ_ && circ_->hasErrors()); }

Simulation* getCurrentSimulation() {
  CurrentSlot& slot = currentSlot();
  // A thread without a simulation gets one with an empty request, which it owns, so callers need
  // no null test.
  if (!slot.simulation)
    fillSlot(slot, new Simulation(RunRequest()), true);
  return slot.simulation;
}

Simulation* createCurrentSimulation(const RunRequest& request) {
  CurrentSlot& slot = currentSlot();
  // The old simulation goes before the new one is built, so pointers to it are invalid from here
  // on, and the slot stays empty if construction throws.
  clearSlot(slot);
  fillSlot(slot, new Simulation(request), true);
  slot.simulation->startTime = seconds();
  return slot.simulation;
}

void destroyCurrentSimulation(bool notify) {
  // The status hears of the end while the simulation still exists.
  if (notify)
    getCurrentStatus()->runFinished();
  clearSlot(currentSlot());
}

// Lends the simulation to the thread: the caller keeps ownership and must keep it alive for the
// whole scope. A simulation the thread owned is deleted here.
ActiveSimulationScope::ActiveSimulationScope(Simulation* simulation) {
  CurrentSlot& slot = currentSlot();
  clearSlot(slot);
  fillSlot(slot, simulation, false);
}

// Leaves the slot empty rather than restoring what was there before the scope, so scopes must not
// be nested on one thread.
ActiveSimulationScope::~ActiveSimulationScope() { clearSlot(currentSlot()); }

bool devif_GetNetlistPath(YString* path) {
  *path = getCurrentSimulation()->request().netlistPath;
  return true;
}
