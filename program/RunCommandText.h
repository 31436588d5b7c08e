// The one "Run" command that a command-line start executes, built from the
// arguments that no switch has taken.
#pragma once

#include "platform/support/YString.h"

// "Run /_console" (or "Run /force" for a run in the status window) followed by
// each non-blank argument from argv[1] on: an argument holding a blank or a
// tab is written in double quotes, every other one as it is.
YString buildRunCommand(int argc, char** argv, bool inStatusWindow);

// The first argument holding a line break, or null. The command text is run
// line by line, so such an argument would end the "Run" command there and
// make the rest of it a command of its own.
const char* argumentWithLineBreak(int argc, char** argv);
