// The console status: fixed texts on standard output and throttled progress
// lines written as console lines.
#include "analysis/reports/SimulatorStatusConsole.h"

#include <cstdio>

#include "platform/support/ConsoleLine.h"
#include "platform/support/EngFormat.h"
#include "platform/support/Seconds.h"

namespace {

// Shows run progress on the console. Start lines, operating-point modes and fatal errors are
// printed at once, while setProgress and setProgressAt both go through isUpdateDue, so a value
// that arrives too early is dropped and not kept for later. The two begin methods store the axis
// name that labels the progress lines after them, so a run calls one of them before it reports
// progress.
YString engineering(double value) { return sp_ConvertRealToJSEng(value, 6, false); }

} // namespace

void SimulatorStatusConsole::start(double) { lastUpdateTime = 0.0; }

// The clock moves on only when the answer is true, so a burst of early calls cannot keep pushing
// the next update back.
bool SimulatorStatusConsole::isUpdateDue() {
  const double now = seconds();
  if (now - lastUpdateTime < updatePeriod)
    return false;
  lastUpdateTime = now;
  return true;
}

void SimulatorStatusConsole::setProgressAt(int, double value, double timeStep, double) {
  if (!isUpdateDue())
    return;
  char line[160];
  // Printing an empty string in a 24-wide field appends 24 blanks, which cover the tail of longer
  // text when a line is rewritten in place.
  std::snprintf(line, sizeof line, "%s: %s%24s", axisName.c_str(), engineering(value).c_str(), "");
  sp_WriteConsoleLine(line, 0);
  // A time step of -1.0 means there is none to show, as for a sweep that does not run over time.
  if (timeStep != -1.0) {
    std::snprintf(line, sizeof line, "Time step: %s%11s", engineering(timeStep).c_str(), "");
    sp_WriteConsoleLine(line, 25);
  }
}

void SimulatorStatusConsole::setProgress(double value, double timeStep, double endValue) {
  setProgressAt(0, value, timeStep, endValue);
}

void SimulatorStatusConsole::beginAnalysisTimed(const char* analysisName, const char* axis, double endValue) {
  axisName = axis;
  std::printf("Running %s analysis. Finishes at %s%14s\n", analysisName, engineering(endValue).c_str(), "");
}

void SimulatorStatusConsole::beginAnalysis(const char* analysisName, const char* axis) {
  axisName = axis;
  std::printf("Running %s analysis%21s\n", analysisName, "");
}

// Written at every point of a sweep, so without format parsing.
void SimulatorStatusConsole::setDcopMode(const char* mode) {
  std::fputs("Operating point mode: ", stdout);
  std::fputs(mode, stdout);
  std::fputc('\n', stdout);
}

void SimulatorStatusConsole::setRowComplete(int) { std::printf("\n"); }

void SimulatorStatusConsole::runFinished() { std::printf("\n"); }

void SimulatorStatusConsole::fatalError(const char* message) {
  std::printf("A fatal error has occurred\n%s\nSimulator aborted\n", message);
}
