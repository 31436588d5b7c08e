// The merit functions' evaluation at the end of a statistical run.
#include "statistics/RunMeritStep.h"

#include "statistics/RandomVarTable.h"

RunMeritOutcome evaluateRunMeritFunctions(Circuit* circuit, RunContext& context, MessageHandler& handler,
                               const RunMeritEvaluation& request) {
  RandomVarTable& table = *CKTgetRandomVarTable(circuit);
  const int count = table.countMeritFunctions(request.sensitivityId);
  // A sensitivity run without merit functions of its identifier has no
  // merit file; a worst-case run evaluates two steps per function.
  if (!request.worstCase && count == 0)
    return RunMeritOutcome::None;
  const int expected = request.worstCase ? 2 * count : table.stepCount();
  return table.evaluateMeritFunctions(request.group, request.sensitivityId, &context, expected,
                                      YRef<MessageHandler>::unowned(&handler), request.worstCase, request.direct)
             ? RunMeritOutcome::Evaluated
             : RunMeritOutcome::Failed;
}
