// Status objects that send every status operation as a record to another
// process: at once over the front-end channel, or through a queue that a
// status thread of their own sends over a status channel.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/reports/SimulatorStatusInterface.h"
#include "program/SendSimStatus.h"

class SimulatorStatusRemoteBase : public SimulatorStatusInterface {
public:
  void start(double updatePeriod) override;
  void showWindow() override;
  void runStarted() override;
  void setGroupLabelKind(bool stepTitle) override;
  void raiseWindow() override;
  void setProgress(double value, double timeStep, double endValue) override;
  void setActivity(const char* text) override;
  void beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) override;
  void beginAnalysis(const char* analysisName, const char* axisName) override;
  void setStep(const char* text) override;
  void setDcopMode(const char* mode) override;
  void setDcopValue(double value) override;
  void runFinished() override;
  void setStatusText(const char* text) override;
  void setNetlistName(const char* path) override;
  void groupEnded() override;
  void setGroupName(const char* name) override;

  // Sends or queues the record before returning.
  virtual void post(const SendSimStatus& record, CopyDataMessageId id) = 0;
  virtual void setGroupLabelText(const char* text);

  // True, and the clock noted, when the update period has passed.
  bool isUpdateDue();

  double lastUpdateTime = 0.0;
  double updatePeriod = 1.0;
  double lastProgress = 0.0;
  double lastTimeStep = 0.0;
  bool forceProgress = false;

private:
  void send(const SendSimStatus& record) { post(record, kSendSimStatusId); }
};

// Start mode /gui 2: records go out on the calling thread over the front-end channel.
class SimulatorStatusRemote : public SimulatorStatusRemoteBase {
public:
  void post(const SendSimStatus& record, CopyDataMessageId id) override;
};

class SimStatMessageTransceiver;

// The thread that sends queued records over the status channel (own end the
// base name, peer end the base name and "FE") and hears "abort" on it.
class SimStatThread {
public:
  explicit SimStatThread(const YString& baseName);
  // Sends what is still queued while the channel holds and the peer takes
  // the records, then ends the thread; records left unsent are reported.
  ~SimStatThread();
  SimStatThread(const SimStatThread&) = delete;
  SimStatThread& operator=(const SimStatThread&) = delete;

  // Queues a copy; dropped when the thread has no channel (not yet, not
  // connected or lost). A full queue (a peer that does not read) drops its
  // oldest record, with a warning the first time. Carries out an abort the
  // peer asked for.
  void post(const SendSimStatus& record);
  // The peer asked to abort: done at once on the simulation's thread at its
  // next record or poll (takePendingAbort).
  void noteAbort();
  // Asks the current run to abort when an abort is pending and a run is in progress.
  void takePendingAbort();

  // The most records the queue holds.
  static constexpr std::size_t kQueueLimit = 10000;

private:
  void run();
  // Sends the record, again while the peer does not take it and the thread
  // is not stopping; false when it could not go.
  bool send(const SendSimStatus& record);

  YString baseName_;
  std::mutex lock_;
  std::deque<SendSimStatus> queue_;
  std::size_t dropped_ = 0; // records dropped from a full queue or left unsent at the end
  bool channelOpen_ = false;
  bool stop_ = false;
  bool abortPending_ = false;
  std::unique_ptr<SimStatMessageTransceiver> channel_;
  std::thread thread_;
};

// Start mode /gui 3: records go through the status thread's queue.
class SimulatorStatusRemoteThreaded : public SimulatorStatusRemoteBase {
public:
  explicit SimulatorStatusRemoteThreaded(const YString& channelName) : thread_(channelName) {}
  void post(const SendSimStatus& record, CopyDataMessageId id) override;
  SimStatThread& thread() { return thread_; }

private:
  SimStatThread thread_;
};
