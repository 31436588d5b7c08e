// Remote status records: the operations turned into records, the throttle of
// progress and stepping values, and the status thread.
#include "program/RemoteStatus.h"

#include <strings.h>

#include "program/FrontEndChannel.h"
#include "runcontrol/Simulation.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/Seconds.h"

// Turns status operations into SendSimStatus records and hands them to post(), which either sends
// at once on the calling thread or appends to the queue of a SimStatThread. That thread works its
// own channel, empties the queue in order and listens for the peer between sends. An abort goes
// the other way: the status thread only sets a flag, and post() or the stop poll carries it out
// later. The queue and the flags are shared under lock_, and no send or wait on the channel
// happens while it is held.
class SimStatMessageTransceiver : public SimFeDataTransceiver {
public:
  SimStatMessageTransceiver(const YString& baseName, SimStatThread* owner)
      : SimFeDataTransceiver(baseName, YString(std::string(baseName.c_str()) + "FE")), owner_(owner) {}
  void receiveCommand(const YString& text) override {
    if (strcasecmp(text.c_str(), "abort") == 0)
      owner_->noteAbort();
  }

private:
  SimStatThread* owner_;
};

namespace {

constexpr double kSenderUpdatePeriod = 1.0;
constexpr int kWaitMs = 10;
// A record the peer does not take within this time is tried again while
// the program runs; at its end the peer is given up.
constexpr int kSendTimeoutMs = 2000;

SimStatThread* runningStatusThread = nullptr;

SimulatorStatusInterface* makeRemote(const YString&) { return new SimulatorStatusRemote; }

// Notes the new object's thread so that pollPendingAbort can reach it; the thread's destructor
// takes the pointer back.
SimulatorStatusInterface* makeRemoteThreaded(const YString& channelName) {
  auto* status = new SimulatorStatusRemoteThreaded(channelName);
  runningStatusThread = &status->thread();
  return status;
}

// A run's stop poll carries out an abort that the status peer asked for.
void pollPendingAbort(void*) {
  if (runningStatusThread)
    runningStatusThread->takePendingAbort();
}

const StatusObjectMakerRegistration kRemoteMaker(2, makeRemote);
const StatusObjectMakerRegistration kRemoteThreadedMaker(3, makeRemoteThreaded);
const AutoFunc kPendingAbort("ProcessEvents", pollPendingAbort, "pollPendingAbort");

} // namespace

// With a period of 1.0 and a last update at 10.0, a call at 10.4 gives false and leaves the clock
// alone, and one at 11.0 gives true and moves it. Progress and DCOP values share this clock, so
// one that goes out also holds back the other.
bool SimulatorStatusRemoteBase::isUpdateDue() {
  const double now = seconds();
  if (now - lastUpdateTime < updatePeriod)
    return false;
  lastUpdateTime = now;
  return true;
}

// The caller's period is not used: the record carries the sender's own, and the throttle goes by
// updatePeriod.
void SimulatorStatusRemoteBase::start(double) {
  lastUpdateTime = 0.0;
  send(SendSimStatus(kSenderUpdatePeriod));
}

void SimulatorStatusRemoteBase::showWindow() { send(SendSimStatus("", kStatusShowWindow)); }
void SimulatorStatusRemoteBase::runStarted() { send(SendSimStatus("", kStatusRunStarted)); }

void SimulatorStatusRemoteBase::setGroupLabelKind(bool stepTitle) {
  send(SendSimStatus(stepTitle ? "StepTitle" : "GroupName", kStatusGroupLabel));
}

void SimulatorStatusRemoteBase::setGroupLabelText(const char* text) { send(SendSimStatus(text, kStatusGroupLabel)); }
void SimulatorStatusRemoteBase::raiseWindow() { send(SendSimStatus("", kStatusRaiseWindow)); }

void SimulatorStatusRemoteBase::setProgress(double value, double timeStep, double endValue) {
  // Kept even when the throttle holds the value back, so that groupEnded can still send the newest
  // one.
  lastProgress = value;
  lastTimeStep = timeStep;
  // A forced value skips isUpdateDue, so it does not move the clock.
  if (forceProgress || isUpdateDue()) {
    forceProgress = false;
    send(SendSimStatus(value, timeStep, endValue));
  }
}

void SimulatorStatusRemoteBase::setActivity(const char* text) { send(SendSimStatus(text, kStatusActivity)); }

void SimulatorStatusRemoteBase::beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) {
  send(SendSimStatus(analysisName, axisName, endValue, kStatusBeginAnalysisTimed));
}

void SimulatorStatusRemoteBase::beginAnalysis(const char* analysisName, const char* axisName) {
  send(SendSimStatus(analysisName, axisName, 0.0, kStatusBeginAnalysis));
}

void SimulatorStatusRemoteBase::setStep(const char* text) { send(SendSimStatus(text, kStatusStep)); }
void SimulatorStatusRemoteBase::setDcopMode(const char* mode) { send(SendSimStatus(mode, kStatusDcopMode)); }

// The value travels in number3, the field the receiver reads for this type; a value that is not
// due is dropped, not kept.
void SimulatorStatusRemoteBase::setDcopValue(double value) {
  if (isUpdateDue())
    send(SendSimStatus("", "", value, kStatusDcopValue));
}

void SimulatorStatusRemoteBase::runFinished() { send(SendSimStatus("", kStatusRunFinished)); }
void SimulatorStatusRemoteBase::setStatusText(const char* text) { send(SendSimStatus(text, kStatusStateWord)); }
void SimulatorStatusRemoteBase::setNetlistName(const char* path) { send(SendSimStatus(path, kStatusNetlistName)); }

void SimulatorStatusRemoteBase::groupEnded() {
  // A group always ends with its last progress on the wire.
  forceProgress = true;
  // If 0.73 was held back by the throttle, it goes out here, ahead of the group's end record.
  setProgress(lastProgress, lastTimeStep, 0.0);
  send(SendSimStatus("", kStatusGroupEnded));
}

void SimulatorStatusRemoteBase::setGroupName(const char* name) { send(SendSimStatus(name, kStatusGroupName)); }

void SimulatorStatusRemote::post(const SendSimStatus& record, CopyDataMessageId id) {
  if (FeMessageTransceiver* channel = getFrontEndTransceiver())
    channel->sendSimFeMessage(&record, id);
}

void SimulatorStatusRemoteThreaded::post(const SendSimStatus& record, CopyDataMessageId) { thread_.post(record); }

// thread_ is the last member declared, so the lock, the queue and the flags exist before run() can
// touch them.
SimStatThread::SimStatThread(const YString& baseName) : baseName_(baseName) {
  thread_ = std::thread([this] { run(); });
}

SimStatThread::~SimStatThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  // Once joined, the thread changes nothing more, so dropped_ can be read below without the lock.
  thread_.join();
  if (runningStatusThread == this)
    runningStatusThread = nullptr;
  if (dropped_ > 0)
    sp_GetDefaultMessageHandler()->warning(
        "*** WARNING *** %llu status records were not sent: the status peer '%s' did not read them\n",
        static_cast<unsigned long long>(dropped_), baseName_);
}

void SimStatThread::post(const SendSimStatus& record) {
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!channelOpen_)
      return;
    // At 10000 records the front one makes room, so the size stays at the limit and the newest
    // state is kept. Only the drop that finds the count at 0 gives the warning.
    if (queue_.size() >= kQueueLimit) {
      queue_.pop_front();
      firstDrop = dropped_++ == 0;
    }
    queue_.push_back(record);
  }
  // Reported after the lock is released: the status thread is not held up, and a handler that
  // posted a record itself would not block on the same mutex.
  if (firstDrop)
    sp_GetDefaultMessageHandler()->warning(
        "*** WARNING *** The status peer '%s' does not read its records: the oldest are dropped\n", baseName_);
  takePendingAbort();
}

void SimStatThread::noteAbort() {
  std::lock_guard<std::mutex> guard(lock_);
  abortPending_ = true;
}

// An abort that comes while no run is in progress stays pending and meets the next run. The flag
// is cleared under the lock, so one request is carried out once.
void SimStatThread::takePendingAbort() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!abortPending_)
      return;
    Simulation* simulation = getCurrentSimulation();
    if (!simulation->inProgress)
      return;
    abortPending_ = false;
  }
  // Called without the lock, since an abort that led to a new status record would come back to it
  // through post().
  getCurrentSimulation()->requestAbort();
}

void SimStatThread::run() {
  // The channel lives on this thread only; posts see whether it is open.
  channel_ = std::make_unique<SimStatMessageTransceiver>(baseName_, this);
  channel_->connect(0);
  channel_->setSendTimeout(kSendTimeoutMs);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Until this is set, post() discards its records, so nothing queues up for a channel that may
    // not open.
    channelOpen_ = channel_->isConnected();
    if (!channelOpen_)
      return;
  }
  for (;;) {
    std::unique_lock<std::mutex> guard(lock_);
    // Stop counts only once the queue is empty, so records posted before the end still get their
    // turn.
    if (queue_.empty() && stop_)
      break;
    if (!channel_->isConnected()) {
      // The peer is gone: later records are dropped and the run is stopped.
      channelOpen_ = false;
      abortPending_ = true;
      queue_.clear();
      break;
    }
    if (queue_.empty()) {
      // Released during the wait so that posts can go on. The wait is also when an abort from the
      // peer can arrive, and its 10 ms bound how late a new record or a stop is noticed.
      guard.unlock();
      channel_->waitForMessage(kWaitMs);
      continue;
    }
    // Copied and removed before unlocking, because post() may drop the front of a full queue while
    // the send is under way.
    const SendSimStatus record = queue_.front();
    queue_.pop_front();
    guard.unlock();
    if (!send(record) && channel_->isConnected()) {
      // Stopping, and the peer takes nothing: what is left is not sent.
      guard.lock();
      // The 1 is the record in hand, already off the queue: with 4 more waiting, 5 are counted.
      dropped_ += 1 + queue_.size();
      queue_.clear();
      break;
    }
  }
  // Leaving the loop has released its own guard, so the lock can be taken again here.
  std::lock_guard<std::mutex> guard(lock_);
  channelOpen_ = false;
}

// Stop is looked at only after a failed try, so a record gets at least one attempt even at the
// end.
bool SimStatThread::send(const SendSimStatus& record) {
  while (!channel_->sendSimFeMessage(&record, kSendSimStatusId)) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stop_)
        return false;
    }
    // Notices a peer that has gone; the loop then stops the run.
    channel_->waitForMessage(0);
    if (!channel_->isConnected())
      return false;
  }
  return true;
}
