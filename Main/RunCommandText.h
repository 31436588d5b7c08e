// The one "Run" command that a command-line start executes, built from the
// arguments that no switch has taken.
#pragma once

#include "platform/kelvar/YString.h"

// "Run /_console" (or "Run /force" for a run in the status window) followed by
// each non-blank argument from argv[1] on: an argument holding a blank or a
// tab is written in double quotes, every other one as it is.
YString buildRunCommand(int argc, char** argv, bool inStatusWindow);
