// Evaluation of expressions over stored result vectors, for the statistical
// code that reads a run's results back. The evaluation belongs to the
// process shell (it may go to a front end): the shell registers it here.
#pragma once

#include <vector>

#include "platform/support/YString.h"

// Evaluates `expression` in result group `group` (the current group when
// empty), over its final division when `mode` is not 0, through the data link
// named `linkName`: `values` receives the values (empty when there are none
// or the evaluation failed), `message` what the evaluation reported.
using StoredResultEvaluator = void (*)(const YString& expression, const YString& group, int mode,
                                       std::vector<double>& values, const YString& linkName, YString& message);

class StoredResultEvaluatorRegistration {
public:
  explicit StoredResultEvaluatorRegistration(StoredResultEvaluator evaluator);
  ~StoredResultEvaluatorRegistration();
  StoredResultEvaluatorRegistration(const StoredResultEvaluatorRegistration&) = delete;
  StoredResultEvaluatorRegistration& operator=(const StoredResultEvaluatorRegistration&) = delete;

private:
  StoredResultEvaluator previous_;
};

// The registered evaluation; without one, no values and a message saying so.
void evaluateStoredResults(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                           const YString& linkName, YString& message);
