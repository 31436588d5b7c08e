// Simplification of an expression tree: its dependency level, folding of
// constant sub-trees, distribution calls made constant outside statistical
// runs, the built-ins' preparation hooks, and the messages for unknown names
// and forward references. The tree-level entry points are members of
// INPparseTree (simplify, simplifyForInstance, simplifyWithContext).
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"
#include "kernel/expr/ParserState.h"

class Circuit;

// Simplifies the sub-tree at `node`, raising *level and setting
// *usesSpecialVariable; false when a name could not be used or a built-in's
// preparation hook refused. The state-word counter, the mode and the probe
// sink are handed to the preparation hooks.
bool CKTsimplifyNode(Circuit* circuit, ParserState& state, INPparseNode* node, bool keepDistributions,
                     ExprMessageList& messages, std::int32_t* level, bool* usesSpecialVariable,
                     std::int32_t* stateWords = nullptr, std::int32_t mode = 4, ExpressionProbeSink* probes = nullptr);
