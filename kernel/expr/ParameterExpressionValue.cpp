// The tree of an expression-valued parameter, parsed on first need, and its
// nominal value outside the parameter passes.
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/VariableContext.h"

// Expression-valued parameters are parsed at the first call that needs the tree, and the parsed
// tree is then kept for later calls. If parsing leaves no tree, nothing is kept and the next call
// parses again.
INPparseTree* ParameterExpression::getTree(Circuit* circuit, ExprMessageList& messages) {
  if (!tree) {
    INPparseTree* parsed = nullptr;
    INPparseTree::create(circuit, expressionText, &parsed, messages,
                         ParseTreeOptions(0, YString(), parseFlags, false, false));
    tree.reset(parsed);
  }
  return tree.get();
}

double ParameterExpression::evaluate(Circuit* circuit) {
  ExprMessageList messages;
  INPparseTree* parsed = getTree(circuit, messages);
  // A failure gives 0, the same as a genuine zero, and the messages end with this call.
  if (!parsed || (parsed->level == 0 && !parsed->simplifyForInstance(circuit, messages)))
    return 0;
  RandomKeyContext keys;
  keys.expressionId = static_cast<std::int32_t>(id);
  MonteCarloContext nominal;
  double value = 0;
  return evaluateParameterTree(circuit, parsed, &value, &keys, &nominal) ? value : 0;
}
