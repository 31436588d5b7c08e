// Whole-tree evaluation entry points: constant trees, parameter trees inside a
// distribution scope, guarded device evaluation, device-expression preparation.
#include "kernel/expr/ParameterEvaluation.h"

#include <mutex>

#include "kernel/SimErrorCode.h"
#include "kernel/QuorvaneException.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"

// Evaluates whole trees for callers that hold only the general tree type, casting down first and
// returning an error code if the cast fails. Constant trees are simplified here on demand,
// parameter trees run inside a distribution scope, and device trees run in one of three precisions
// through a shared guard. A tree's level drives the order: 0 means simplification has yet to run,
// and 1 marks a constant.
std::int32_t evaluateConstantTree(Circuit* circuit, IFparseTree* tree, double* out, bool deleteTree) {
  auto* parseTree = dynamic_cast<INPparseTree*>(tree);
  std::int32_t code = E_BADPARAMEXPR;
  if (parseTree && parseTree->numVars == 0) {
    // A tree that fails its simplification (an unknown name, a forward
    // reference) has no value, though its level is set.
    bool simplified = true;
    if (parseTree->level == 0) {
      ExprMessageList messages;
      simplified = parseTree->simplify(circuit, messages, true, false);
    }
    if (simplified && parseTree->level == 1 && !parseTree->usesSpecialVariable)
      code = parseTree->evaluate<double>(circuit, out, nullptr, nullptr, nullptr, nullptr);
  }
  // Reached on success and on a returned error alike, so a caller that passes deleteTree gives up
  // the tree whatever the code says.
  if (deleteTree)
    delete tree;
  return code;
}

bool evaluateParameterTree(Circuit* circuit, INPparseTree* tree, double* out, RandomKeyContext* keys,
                           MonteCarloContext* monteCarlo) {
  // Term numbering starts again for each evaluation, so keys reused from an earlier pass do not
  // carry on its count.
  keys->termCount = 0;
  DistributionScope scope{circuit, monteCarlo, keys};
  return tree->evaluateValue(circuit, out, &scope) == 0;
}

namespace {

// One body for the three public variants; T is deduced from the value pointers, so all of them
// must have the same type.
template <class T>
std::int32_t evaluateGuarded(IFparseTree* tree, Circuit* circuit, T* value, T* variableValues, T* derivativeValues,
                             bool* overflow, ExpressionProbeSink* probeSink) {
  auto* parseTree = dynamic_cast<INPparseTree*>(tree);
  if (!parseTree)
    return E_BADEXPR;
  try {
    return parseTree->evaluate<T>(circuit, value, variableValues, derivativeValues, overflow, probeSink);
  } catch (const QuorvaneException& e) {
    // Only codes 1 and 2 become a return value; an exception with another code goes on to the
    // caller.
    if (e.code() == 1 || e.code() == 2)
      return E_FPERROR;
    throw;
  }
}

} // namespace

std::int32_t evaluateTreeGuarded(IFparseTree* tree, Circuit* circuit, double* value, double* variableValues,
                                 double* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink) {
  return evaluateGuarded(tree, circuit, value, variableValues, derivativeValues, overflow, probeSink);
}

std::int32_t evaluateTreeGuardedExtended(IFparseTree* tree, Circuit* circuit, Real80* value, Real80* variableValues,
                                         Real80* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink) {
  return evaluateGuarded(tree, circuit, value, variableValues, derivativeValues, overflow, probeSink);
}

std::int32_t evaluateTreeGuardedQuad(IFparseTree* tree, Circuit* circuit, Quad* value, Quad* variableValues,
                                     Quad* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink) {
  return evaluateGuarded(tree, circuit, value, variableValues, derivativeValues, overflow, probeSink);
}

std::int32_t CKTparamOptimiseExpression(IFparseTree* tree, Circuit* circuit, YString* messageText,
                                        std::int32_t* stateCount, std::int32_t flags, ExpressionProbeSink* probes) {
  auto* parseTree = dynamic_cast<INPparseTree*>(tree);
  if (!parseTree)
    return E_BADEXPR;
  // Simplification is a one-time step, so a tree with a level is turned away before messageText or
  // stateCount is touched.
  if (parseTree->level != 0)
    return E_EXISTS;
  // Two threads never simplify device expressions at the same time.
  static std::mutex simplifying;
  ExprMessageList messages;
  {
    // The lock covers only the simplification; the messages are local to this call and are joined
    // after it is released.
    std::lock_guard lock(simplifying);
    parseTree->simplifyWithContext(circuit, messages, stateCount, flags, probes);
  }
  for (const YString& message : messages) {
    // Text already present is kept, and the newline goes between entries only: messages a and b
    // added to an empty text give a, newline, b, with none at the end.
    if (!messageText->isEmpty())
      *messageText += '\n';
    *messageText += message.view();
  }
  return 0;
}
