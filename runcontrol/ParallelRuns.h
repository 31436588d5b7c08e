// Several netlists run at once, each as a simulation of its own on a thread
// of its own; the call returns when every run has ended.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class MessageHandler;

// Runs the netlists in parallel without list files; each run keeps its
// messages to itself and writes its results to a data file of its own,
// named uniquely in the temporary data folder. Restores the working folder;
// destroys every result group of the process at the end. Always 0.
int runNetlistsInParallel(const std::vector<YString>& netlistPaths, MessageHandler& handler);
