// Expanded size of an expression DAG: each distinct node's size is computed
// once, children first, with an explicit stack.
#include "kernel/expr/ExpressionSize.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Children a walk enters: left for the one-operand calls, both operands for
// the two-operand kinds and argument lists.
int childrenOf(const INPparseNode* node, const INPparseNode* children[2]) {
  if (isLeftOnlyKind(node->kind)) {
    children[0] = node->left;
    return node->left ? 1 : 0;
  }
  if (isTwoOperandKind(node->kind) || node->kind == ArgumentList) {
    int count = 0;
    if (node->left)
      children[count++] = node->left;
    if (node->right)
      children[count++] = node->right;
    return count;
  }
  return 0;
}

} // namespace

std::uint64_t expandedNodeCount(const INPparseNode* root, std::uint64_t limit) {
  if (!root)
    return 0;
  std::unordered_map<const INPparseNode*, std::uint64_t> sizes;
  std::vector<std::pair<const INPparseNode*, bool>> pending{{root, false}};
  while (!pending.empty()) {
    auto [node, childrenDone] = pending.back();
    pending.pop_back();
    if (sizes.contains(node))
      continue;
    const INPparseNode* children[2];
    const int count = childrenOf(node, children);
    if (!childrenDone) {
      pending.emplace_back(node, true);
      for (int i = 0; i < count; ++i)
        if (!sizes.contains(children[i]))
          pending.emplace_back(children[i], false);
      continue;
    }
    std::uint64_t size = 1;
    for (int i = 0; i < count; ++i)
      size += sizes.at(children[i]);
    sizes.emplace(node, std::min(size, limit + 1));
  }
  return sizes.at(root);
}
