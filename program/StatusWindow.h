// The process's status window: the status object that shows a run on it,
// its creation and placement, the command it runs for a stand-alone run, and
// the message text posted to it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/support/YString.h"

class SimDialog;

// Passes every status operation to the window; progress at most every 0.2 s.
class SimulatorStatusGui : public SimulatorStatusInterface {
public:
  explicit SimulatorStatusGui(SimDialog* window) : window_(window) {}

  void start(double updatePeriod) override;
  void clearDisplay() override;
  void showWindow() override;
  void runStarted() override;
  void setGroupLabelKind(bool stepTitle) override;
  void raiseWindow() override;
  void setProgressAt(int row, double value, double timeStep, double endValue) override;
  void setProgress(double value, double timeStep, double endValue) override;
  void setActivityAt(int row, const char* text) override;
  void setActivity(const char* text) override;
  void beginAnalysisTimed(const char* analysisName, const char* axisName, double endValue) override;
  void beginAnalysis(const char* analysisName, const char* axisName) override;
  void setStepAt(int row, const char* text) override;
  void setStep(const char* text) override;
  void setDcopModeAt(int row, const char* mode) override;
  void setDcopMode(const char* mode) override;
  void setDcopValueAt(int row, double value) override;
  void setDcopValue(double value) override;
  void setRowComplete(int row) override;
  void runFinished() override;
  void setStatusText(const char* text) override;
  void setRowStatus(int row, const char* text) override;
  void setNetlistName(const char* path) override;
  void groupEnded() override;
  void setGroupName(const char* name) override;
  void fatalError(const char* message) override;
  void disablePause() override;
  void applyResizeMode() override;
  void setProcessCount(int count) override;
  void setCellText(int row, const char* text, int column) override;
  // Does what setGroupLabelKind does.
  virtual void setGroupLabelText(const char* text);

private:
  bool isUpdateDue();

  SimDialog* window_;
  double lastUpdateTime_ = 0.0;
  double updatePeriod_ = 0.2;
  double lastValue_ = 0.0;
  double lastTimeStep_ = 0.0;
};

// Makes the process's window, placed from its saved settings; shown at once
// when asynchronous (the stand-alone run's window). Text for the status
// window's message mode is posted to it from then on.
void createStatusWindow(bool async);
SimDialog* getStatusWindow();
// Shows the window, has it run `command` and runs the event loop until the
// window ends it.
void execCommandInStatusWindow(const YString& command, bool guiAction);
// Posts message text to the window from any thread; dropped without a window.
void postStatusMessage(const char* text);

// Makes a window with the asynchronous mode and places it: at its saved
// position and size, else a quarter across and three quarters down the
// first screen's free area, then moved onto the screens.
SimDialog* placeStatusWindow(bool async);

// One screen: its whole area and the part that windows may use.
struct ScreenArea {
  QRect geometry;
  QRect available;
};

// The position that puts a window of `size` at `position` wholly on the
// screen showing most of it, unless it is already wholly visible; a window
// larger than that screen's free area goes to the area's top-left corner.
QPoint fitToScreens(const std::vector<ScreenArea>& screens, QPoint position, QSize size);
