// The "Run" command: its switches read into a run request, the guards, the
// run of the request as the current simulation, and the banners.
#pragma once

#include <memory>
#include <string>

#include "runcontrol/RunRequest.h"
#include "platform/support/ArgSwitch.h"

class MessageHandler;
struct ScpParseContext;

// Counts a run in progress ("Run" commands and parallel runs) for its
// lifetime; a "Run" meets the count and refuses to nest.
class RunDepthScope {
public:
  RunDepthScope();
  ~RunDepthScope();
  RunDepthScope(const RunDepthScope&) = delete;
  RunDepthScope& operator=(const RunDepthScope&) = delete;
};

// A linked run series: every "Run" while it is open adds its results, as a
// division labelled with the run's index, to the group of the series' first
// completed run.
struct LinkedRun {
  int hasGroup = 0;
  YString labelPrefix;
  YString groupName;
  int runIndex = 0;

  void nextIndex() { ++runIndex; }
  YString label() const { return YString(labelPrefix.str() + "=" + std::to_string(runIndex)); }
  void setGroup(const YString& name) {
    groupName = name;
    hasGroup = 1;
  }
};

// The open series (null when none): "OpenLinkedRun" replaces it,
// "CloseLinkedRun" ends it.
std::unique_ptr<LinkedRun>& currentLinkedRun();

// The command's switches, read from its argument vector in the order of the
// members (each blanks the words it takes, so a switch's value is never read as
// another switch), and the words left over: the netlist, then the data file.
struct RunSwitches {
  ArgSwitch check, an, file, nofile, options, optforce, list, local, nolist, force, label, append, lowPriority,
      priority, noData, noStatus, sweep, cd, pass1, extraLine, listincd, outdir, sharemem, pauseAt, debug, console,
      nostart, noHistory;
  WordArray words;
};
RunSwitches readRunSwitches(int argc, char** argv);

// False when the command must not run (the guards have reported why, or
// the user chose to continue the paused run instead).
bool checkRunAllowed(int argc, MessageHandler& handler);
// With a run paused, asks the user whether it is to continue: yes continues
// it (true); no deletes it to make way for a new run (false).
bool askContinuePausedRun(MessageHandler& handler);
// Fills the request from the command's switches and words; false when the
// request must not run.
bool parseRunSwitches(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context,
                      RunRequest& request);
// Runs the request as the new current simulation: 0 when the run completed
// or paused, 1 otherwise.
int performRun(MessageHandler& handler, const RunRequest& request);
// The whole command, as the script processor calls it.
int runCommand(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context);
