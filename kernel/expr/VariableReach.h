// Which nodes of a tree lie above the leaves of each controlling variable, so
// that the derivative by one variable walks only the nodes that reach it: in
// a sum of n probes each derivative would otherwise build a tree the size of
// the whole expression, n times over.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/expr/ParserState.h"

class Circuit;

class VariableReach {
public:
  // Indexes the tree at `root` once for all of `variables`.
  VariableReach(Circuit* circuit, INPparseNode* root, const std::vector<DerivativeVariable>& variables);

  // Chooses the variable (its position in `variables`) whose derivative is built next.
  void select(std::size_t variable);
  // True when the node's derivative by the chosen variable is 0 for certain:
  // its sub-tree reads controlling variables of the tree, none of them the
  // chosen one, and no parameter (whose value may depend on it).
  bool isIndependent(const INPparseNode* node) const;

private:
  struct Entry {
    std::vector<std::int32_t> parents;
    bool readsVariable = false;
    bool opaque = false;
    std::size_t stamp = 0;
  };
  std::int32_t idOf(const INPparseNode* node);
  void index(INPparseNode* root);
  void matchLeaves(Circuit* circuit, const std::vector<DerivativeVariable>& variables);
  void settleFlags();

  std::unordered_map<const INPparseNode*, std::int32_t> ids_;
  std::vector<const INPparseNode*> nodes_;
  std::vector<Entry> entries_;
  // Per variable, the leaves that are that variable.
  std::vector<std::vector<std::int32_t>> leavesOf_;
  std::size_t stamp_ = 0;
};
