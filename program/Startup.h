// Start-up of the process after the program entry: the start mode's work
// (one command-line "Run" in the console modes) and the shutdown.
#pragma once

#include "platform/support/MessageHandler.h"
#include "platform/support/YRef.h"

// Returns the exit code: 0, or 1 when the command-line "Run" failed in a
// console mode.
int runStartup(int gui, bool pauseAtEnd, int argc, char** argv);

// Seeds the C library's random generator with 17, fires the hook "Init",
// loads the script plug-ins of the "scripts" folder and fires "InitCli".
void runInitHooks();

// Runs a start-up script text with `handler`, as the start-up script: no
// message reaches the user unless the handler passes it on.
void runInitScript(const char* text, YRef<MessageHandler> handler);
