// Reading and evaluating the kept form of a one-draw parameter tree.
#include "kernel/expr/ScaledDrawForm.h"

#include <cmath>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/NodeHandlers.h"
#include "kernel/expr/VariableContext.h"

namespace {

bool isDrawOfConstants(const INPparseNode* node) {
  return node && node->kind == Distribution && node->implDouble && node->left && node->right &&
         node->left->kind == Constant && node->right->kind == Constant;
}

// The kind indexes the handler table without a range test here; readScaledDrawForm makes that test
// on the root, the one node it passes in. Matching the handler, not a list of operators, picks the
// nodes whose implDouble evaluateScaledDraw can call as a BinaryImplDouble.
bool isBinaryOperator(const INPparseNode* node) {
  return node && node->kind != Distribution && node->implDouble && node->left && node->right &&
         getDoubleEvalTable()[static_cast<unsigned>(node->kind)] == &evalBinary<double>;
}

bool isPlusInfinity(double x) { return std::isinf(x) && x > 0; }

} // namespace

bool readScaledDrawForm(const INPparseTree* tree, ScaledDrawForm& form) {
  // A refused tree is remembered too: usable stays false and the nodes are not examined again
  // until the tree or its root pointer changes.
  if (form.tree == tree && form.root == tree->root)
    return form.usable;
  form = ScaledDrawForm{};
  form.tree = tree;
  form.root = tree->root;
  const INPparseNode* root = tree->root;
  // The form holds nothing but constants and implementations, so a tree with sub-expressions or
  // variables cannot be represented. The range test must come before isBinaryOperator reads the
  // table.
  if (!root || !tree->subExpressions.empty() || tree->numVars != 0 || root->kind < 0 ||
      root->kind >= NodeKindTableSize)
    return false;
  const INPparseNode* draw = nullptr;
  if (isDrawOfConstants(root)) {
    draw = root;
  } else if (isBinaryOperator(root) && isDrawOfConstants(root->left) && root->right->kind == Constant) {
    draw = root->left;
    form.drawLeft = true;
    form.constant = root->right->value;
  } else if (isBinaryOperator(root) && root->left->kind == Constant && isDrawOfConstants(root->right)) {
    draw = root->right;
    form.constant = root->left->value;
  } else {
    return false;
  }
  form.scaled = draw != root;
  form.operation = form.scaled ? root->implDouble : nullptr;
  form.generator = draw->implDouble;
  form.first = draw->left->value;
  form.second = draw->right->value;
  form.usable = true;
  return true;
}

std::int32_t evaluateScaledDraw(const ScaledDrawForm& form, INPparseTree* tree, Circuit* circuit, double* out,
                                DistributionScope& scope) {
  if (scope.keys)
    ++scope.keys->termCount;
  // Set before the generator runs, because the generator receives this same scope. The scope's
  // Monte Carlo context must not be null here.
  scope.monteCarlo->callArgument = form.first;
  const double drawn = fromAnyImpl<DistributionImpl>(form.generator)(form.first, form.second, &scope);
  // Just +infinity is refused; a NaN or -infinity passes on. On failure the caller's output is
  // left untouched.
  if (isPlusInfinity(drawn))
    return E_FPERROR;
  if (!form.scaled) {
    *out = drawn;
    return 0;
  }
  EvalContext context;
  context.tree = tree;
  context.circuit = circuit;
  context.scope = &scope;
  context.logic = &tree->logicLevels();
  auto* operation = fromAnyImpl<BinaryImplDouble>(form.operation);
  // Operand order matters for operators such as division: with a draw of 2 and a constant of 6,
  // drawLeft gives 2/6, otherwise 6/2.
  const double value = form.drawLeft ? operation(drawn, form.constant, context) : operation(form.constant, drawn, context);
  if (isPlusInfinity(value))
    return E_FPERROR;
  *out = value;
  return 0;
}
