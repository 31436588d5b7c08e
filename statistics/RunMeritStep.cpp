// The merit functions' evaluation at the end of a statistical run.
#include "statistics/RunMeritStep.h"

// The ".MERIT" definitions and their evaluation over stored results are not
// part of this program yet: no merit function is evaluated and no merit
// file is written, and the index file lists the "_p" files alone.
bool evaluateRunMeritFunctions(Circuit*, RunContext&, MessageHandler&, const RunMeritEvaluation&) { return false; }
