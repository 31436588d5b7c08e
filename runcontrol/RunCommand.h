// The "Run" command: its switches read into a run request, the guards, the
// run of the request as the current simulation, and the banners.
#pragma once

#include "runcontrol/RunRequest.h"

class MessageHandler;
struct ScpParseContext;

// False when the command must not run (the guards have reported why).
bool checkRunAllowed(int argc, MessageHandler& handler);
// Fills the request from the command's switches and words; false when the
// request must not run.
bool parseRunSwitches(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context,
                      RunRequest& request);
// Runs the request as the new current simulation: 0 when the run completed
// or paused, 1 otherwise.
int performRun(MessageHandler& handler, const RunRequest& request);
// The whole command, as the script processor calls it.
int runCommand(int argc, char** argv, MessageHandler& handler, const ScpParseContext& context);
