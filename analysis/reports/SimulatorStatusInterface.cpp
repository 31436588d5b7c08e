// The current status object of the process and the makers of its kinds.
#include "analysis/reports/SimulatorStatusInterface.h"

#include <atomic>

#include "analysis/reports/SimulatorStatusConsole.h"
#include "platform/support/UserOptions.h"

namespace {

// The period a run passes to `start` when it begins; the status objects keep
// update periods of their own.
const MakeOption kUpdatePeriod("StatusUpdatePeriod", UserOptionType::Real, "0.2", 0, false);

constexpr int kMakerKinds = 4;

std::atomic<StatusObjectMaker> makers[kMakerKinds];

SimulatorStatusInterface& inertObject() {
  static SimulatorStatusInterface inert;
  return inert;
}

// Set and used on the main thread only.
void (*statusWindowDestroyer)() = nullptr;

std::atomic<SimulatorStatusInterface*>& current() {
  static std::atomic<SimulatorStatusInterface*> object{&inertObject()};
  return object;
}

} // namespace

StatusObjectMakerRegistration::StatusObjectMakerRegistration(int kind, StatusObjectMaker maker)
    : kind_(kind >= 0 && kind < kMakerKinds ? kind : -1),
      previous_(kind_ >= 0 ? makers[kind_].exchange(maker) : nullptr) {}

StatusObjectMakerRegistration::~StatusObjectMakerRegistration() {
  if (kind_ >= 0)
    makers[kind_].store(previous_);
}

SimulatorStatusInterface* inertStatusObject() { return &inertObject(); }

SimulatorStatusInterface* getCurrentStatus() { return current().load(); }

void createStatusObject(int kind, const YString& statusChannelName) {
  SimulatorStatusInterface* made = nullptr;
  if (kind == 1)
    made = new SimulatorStatusConsole;
  else if (kind >= 0 && kind < kMakerKinds)
    if (StatusObjectMaker maker = makers[kind].load())
      made = maker(statusChannelName);
  if (!made)
    made = new SimulatorStatusInterface;
  SimulatorStatusInterface* old = current().exchange(made);
  if (old != &inertObject())
    delete old;
}

void showStatusWindow() { getCurrentStatus()->showWindow(); }
void raiseStatusWindow() { getCurrentStatus()->raiseWindow(); }
void notifyRunFinished() { getCurrentStatus()->runFinished(); }

void suspendStatusObject(SimulatorStatusInterface** saved) {
  if (!saved || *saved)
    return;
  *saved = current().exchange(&inertObject());
}

void restoreStatusObject(SimulatorStatusInterface** saved) {
  if (saved && *saved)
    current().store(*saved);
}

void destroyStatusObjects() {
  SimulatorStatusInterface* old = current().exchange(&inertObject());
  if (old != &inertObject())
    delete old;
  // The window goes after the status object that shows on it.
  if (void (*destroyWindow)() = statusWindowDestroyer) {
    statusWindowDestroyer = nullptr;
    destroyWindow();
  }
}

void installStatusWindow(void (*destroyWindow)()) { statusWindowDestroyer = destroyWindow; }

bool hasStatusWindow() { return statusWindowDestroyer != nullptr; }
