// The evaluation of a statistical run's netlist merit functions over its
// stored results, which the end-of-run processors call before they write the
// merit file.
#pragma once

#include "platform/support/YString.h"

class Circuit;
class MessageHandler;
class RunContext;

struct RunMeritEvaluation {
  YString group;          // the result group of the run
  YString sensitivityId;  // the merit functions of this identifier
  bool worstCase = false; // worst-case wording, no sensitivity-only checks
  bool direct = false;    // the steps are divisions of the analysis's own group
};

enum class RunMeritOutcome {
  None,      // no merit functions to evaluate
  Evaluated, // the table holds their results
  Failed,    // reported through the handler
};

// Evaluates the merit functions into the circuit's random-variable table.
RunMeritOutcome evaluateRunMeritFunctions(Circuit* circuit, RunContext& context, MessageHandler& handler,
                               const RunMeritEvaluation& request);
