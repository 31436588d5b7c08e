// How a run reports its progress: the status interface whose base does
// nothing (so a base object is the inert status object), and the process-wide
// current status object that each simulation takes.
#pragma once

#include "platform/support/YString.h"

class SimulatorStatusInterface {
public:
  virtual ~SimulatorStatusInterface() = default;

  virtual void start(double /*updatePeriod*/) {}
  virtual void clearDisplay() {}
  virtual void showWindow() {}
  virtual void runStarted() {}
  virtual void setGroupLabelKind(bool /*stepTitle*/) {}
  virtual void raiseWindow() {}
  virtual void setProgressAt(int /*row*/, double /*value*/, double /*timeStep*/, double /*endValue*/) {}
  virtual void setProgress(double /*value*/, double /*timeStep*/, double /*endValue*/) {}
  virtual void setActivityAt(int /*row*/, const char* /*text*/) {}
  virtual void setActivity(const char* /*text*/) {}
  virtual void beginAnalysisTimed(const char* /*analysisName*/, const char* /*axisName*/, double /*endValue*/) {}
  virtual void beginAnalysis(const char* /*analysisName*/, const char* /*axisName*/) {}
  virtual void setStepAt(int /*row*/, const char* /*text*/) {}
  virtual void setStep(const char* /*text*/) {}
  virtual void setDcopModeAt(int /*row*/, const char* /*mode*/) {}
  virtual void setDcopMode(const char* /*mode*/) {}
  virtual void setDcopValueAt(int /*row*/, double /*value*/) {}
  virtual void setDcopValue(double /*value*/) {}
  virtual void setRowComplete(int /*row*/) {}
  virtual void runFinished() {}
  virtual void setStatusText(const char* /*text*/) {}
  virtual void setRowStatus(int /*row*/, const char* /*text*/) {}
  virtual void setNetlistName(const char* /*path*/) {}
  virtual void groupEnded() {}
  virtual void setGroupName(const char* /*name*/) {}
  virtual void fatalError(const char* /*message*/) {}
  virtual void disablePause() {}
  virtual void applyResizeMode() {}
  virtual void setProcessCount(int /*count*/) {}
  virtual void setCellText(int /*row*/, const char* /*text*/, int /*column*/) {}
};

// Makes the status object of one start-mode kind; null when it cannot (for
// example the window kind without a window).
using StatusObjectMaker = SimulatorStatusInterface* (*)(const YString& statusChannelName);

// Installs the maker of a kind (0 window, 2 remote, 3 remote threaded) while
// the object lives; the console (1) is built in.
class StatusObjectMakerRegistration {
public:
  StatusObjectMakerRegistration(int kind, StatusObjectMaker maker);
  ~StatusObjectMakerRegistration();
  StatusObjectMakerRegistration(const StatusObjectMakerRegistration&) = delete;
  StatusObjectMakerRegistration& operator=(const StatusObjectMakerRegistration&) = delete;

private:
  int kind_;
  StatusObjectMaker previous_;
};

// The process-wide inert object; never deleted.
SimulatorStatusInterface* inertStatusObject();
// The current status object; the inert one until createStatusObject.
SimulatorStatusInterface* getCurrentStatus();
// Makes the current status object of a kind: 1 the console, a kind with an
// installed maker that maker's object, anything else a new inert object.
void createStatusObject(int kind, const YString& statusChannelName);
void showStatusWindow();
void raiseStatusWindow();
void notifyRunFinished();
// Saves the current object in *saved (when it is still null) and makes the
// inert object current; restoreStatusObject makes a saved object current again.
void suspendStatusObject(SimulatorStatusInterface** saved);
void restoreStatusObject(SimulatorStatusInterface** saved);
// Deletes the current object (never the inert one) and the status window, and
// makes the inert object current.
void destroyStatusObjects();

// The status window, made by the program: installStatusWindow gives the
// function that deletes it (null when it is gone), which destroyStatusObjects
// runs after the status object is deleted.
void installStatusWindow(void (*destroyWindow)());
bool hasStatusWindow();
