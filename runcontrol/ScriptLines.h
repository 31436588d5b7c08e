// Script lines that a run executes: post-processing commands of the netlist.
#pragma once

#include "platform/support/YString.h"

class MessageHandler;
class Simulation;

// Has the front end named by the link run a script.
using RemoteScriptRunner = void (*)(const YString& script, const YString& linkName);

class RemoteScriptRunnerRegistration {
public:
  explicit RemoteScriptRunnerRegistration(RemoteScriptRunner runner);
  ~RemoteScriptRunnerRegistration();
  RemoteScriptRunnerRegistration(const RemoteScriptRunnerRegistration&) = delete;
  RemoteScriptRunnerRegistration& operator=(const RemoteScriptRunnerRegistration&) = delete;

private:
  RemoteScriptRunner previous_;
};

// Runs the line through the script processor when the run is local; a run
// whose results go to a front end has the front end that issued it run the
// line. Always 1.
int runScriptLine(Simulation* simulation, const YString& text, bool local);

// Runs a command that a statistical run queued for the end of its analysis
// (with " /ne"): a front end carries it out, or a script of this process
// that defines it. A local run without such a script says so through
// `handler` instead of running it.
void runFollowUpCommand(Simulation* simulation, const YString& command, bool local, MessageHandler& handler);
