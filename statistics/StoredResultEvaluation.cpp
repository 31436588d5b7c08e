// The registered evaluation of expressions over stored results.
#include "statistics/StoredResultEvaluation.h"

#include <atomic>

namespace {
// Null until an evaluator is registered.
std::atomic<StoredResultEvaluator> registered{nullptr};
} // namespace

// Keeps the evaluator it replaces, so registrations can nest; they must be destroyed in reverse
// order for the right one to return.
StoredResultEvaluatorRegistration::StoredResultEvaluatorRegistration(StoredResultEvaluator evaluator)
    : previous_(registered.exchange(evaluator)) {}

StoredResultEvaluatorRegistration::~StoredResultEvaluatorRegistration() { registered.store(previous_); }

void evaluateStoredResults(const YString& expression, const YString& group, int mode, std::vector<double>& values,
                           const YString& linkName, YString& message) {
  values.clear();
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // registration.
  if (const StoredResultEvaluator evaluator = registered.load()) {
    evaluator(expression, group, mode, values, linkName, message);
    return;
  }
  message = YString("No evaluation of stored results is available");
}
