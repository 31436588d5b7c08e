// The expression cost estimate: each node kind has a weight class, and calls
// weigh by their function (cheap or expensive).
#include "kernel/expr/ExpressionCost.h"

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/expr/INPparseTree.h"

namespace {

enum class CallClass : std::uint8_t { None, Cheap, Expensive };

// Function identifiers of the built-in calls by class.
constexpr std::array<std::int32_t, 24> expensiveFunctions = {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                                             39, 40, 41, 42, 43, 54, 57, 60, 61, 66, 70, 93};
constexpr std::array<std::int32_t, 24> cheapFunctions = {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56,
                                                         58, 59, 62, 63, 64, 65, 69, 71, 90, 91, 92, 96};

constexpr std::array<CallClass, 256> callClasses = [] {
  std::array<CallClass, 256> classes{};
  for (const std::int32_t id : cheapFunctions)
    classes[static_cast<std::size_t>(id)] = CallClass::Cheap;
  for (const std::int32_t id : expensiveFunctions)
    classes[static_cast<std::size_t>(id)] = CallClass::Expensive;
  return classes;
}();

// Weights on the scale of 500 per unit.
constexpr int CheapWeight = 4;
constexpr int PowerWeight = 10;
constexpr int ExpensiveWeight = 8;
constexpr int LeafWeight = 2;

bool isCheapOperator(std::int32_t kind) { return (kind >= 1 && kind <= 15) || kind == 55 || kind == 56 || kind == 62; }
bool isPowerLike(std::int32_t kind) {
  return kind == 16 || kind == 54 || kind == 60 || kind == 61 || kind == 66 || kind == 93;
}
bool isLeaf(std::int32_t kind) {
  return kind == Constant || kind == ControlVariable || kind == ParamRef || kind == SpecialVariable ||
         kind == Distribution || kind == SubExpression;
}

int callWeight(const INPparseNode* node) {
  switch (callClasses[node->functionId]) {
  case CallClass::Cheap:
    return CheapWeight;
  case CallClass::Expensive:
    return ExpensiveWeight;
  case CallClass::None:
    break;
  }
  return 0;
}

// The weight of the tree at `root`, shared operands counted at each use; an
// explicit stack, so that long chains do not exhaust the thread's stack.
int treeWeight(const INPparseNode* root, std::vector<const INPparseNode*>& pending) {
  int weight = 0;
  pending.assign(1, root);
  while (!pending.empty()) {
    const INPparseNode* node = pending.back();
    pending.pop_back();
    if (!node)
      continue;
    const std::int32_t kind = node->kind;
    if (isCheapOperator(kind) || isPowerLike(kind)) {
      weight += isPowerLike(kind) ? PowerWeight : CheapWeight;
      pending.push_back(node->left);
      pending.push_back(node->right);
    } else if (kind == Call1) {
      weight += callWeight(node);
      pending.push_back(node->left);
    } else if (kind == CallN) {
      weight += callWeight(node);
      // At most the last six arguments count.
      const INPparseNode* link = node->left;
      for (int counted = 0; link && counted < 6; ++counted) {
        const bool isLink = link->kind == ArgumentList;
        pending.push_back(isLink ? link->right : link);
        link = isLink ? link->left : nullptr;
      }
    } else if (isLeaf(kind)) {
      weight += LeafWeight;
    }
  }
  return weight;
}

} // namespace

int estimateExpressionCost(const INPparseTree& tree, double* cost) {
  std::vector<const INPparseNode*> pending;
  int weight = 0;
  if (!tree.subExpressions.empty()) {
    for (const INPparseNode* root : tree.subExpressions)
      weight += treeWeight(root, pending);
  } else {
    weight += treeWeight(tree.root, pending);
  }
  for (const INPparseNode* derivative : tree.derivatives)
    weight += treeWeight(derivative, pending);
  *cost = weight / 500.0 + kLeastExpressionCost;
  return 0;
}
