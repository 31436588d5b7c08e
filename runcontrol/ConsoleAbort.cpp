// Asking the console user whether to stop a run.
#include "runcontrol/ConsoleAbort.h"

#include "platform/support/UserQuestion.h"

bool confirmAbort(std::FILE* in, std::FILE* out) { return sp_AskYesNoOnConsole(in, out, "Do you wish to abort?"); }
