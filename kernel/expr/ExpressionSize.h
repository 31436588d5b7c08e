// The size of an expression as the tree walks see it: an operand shared by
// several parents counts once per parent, so a tree built with shared
// operands (the power rewrites share their base) can be far larger than its
// node pool. Expressions beyond MaxExpandedNodes are refused.
#pragma once

#include <cstdint>

#include "kernel/expr/ParseTree.h"

// About a million node visits per evaluation: far beyond any expression a
// netlist writes by hand, and still quick to evaluate.
inline constexpr std::uint64_t MaxExpandedNodes = 1000000;

// Number of node visits a walk of the sub-tree makes, counted without
// recursion in time linear in the distinct nodes; stops counting once it
// passes `limit` and then returns a number above it.
std::uint64_t expandedNodeCount(const INPparseNode* root, std::uint64_t limit = MaxExpandedNodes);
