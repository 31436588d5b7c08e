// The one road by which the process executes command text on its own behalf:
// queued, then handed line by line to the script processor.
#pragma once

#include "platform/support/YString.h"

// Queues `text` and runs every queued text through the script processor with
// the default message handler, under the C locale. *error is 1 when the last
// text run failed, else 0; returns true when *error is 0. A command that runs
// while another one executes (nested) completes before the outer one goes on.
bool executeCommand(const char* text, int* error, bool guiAction, const YString& sourceName);
