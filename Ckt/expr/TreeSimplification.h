// Simplification of an expression tree: its dependency level, folding of
// constant sub-trees, distribution calls made constant outside statistical
// runs, and the messages for unknown names and forward references.
#pragma once

#include <cstdint>

#include "Ckt/expr/ParserState.h"

class Circuit;
class INPparseTree;

// Simplifies the sub-tree at `node`, raising *level and setting
// *usesSpecialVariable; false when a name could not be used.
bool CKTsimplifyNode(Circuit* circuit, ParserState& state, INPparseNode* node, bool keepDistributions,
                     ExprMessageList& messages, std::int32_t* level, bool* usesSpecialVariable);

// Simplifies the whole tree and sets its level. With commitOnlyIfClean, a
// tree that failed or reads a special variable keeps level 0.
bool CKTsimplifyTree(INPparseTree* tree, Circuit* circuit, ExprMessageList& messages, bool keepDistributions,
                     bool commitOnlyIfClean);
// The same for the expression of an instance, model or node parameter.
bool CKTsimplifyTreeForInstance(INPparseTree* tree, Circuit* circuit, ExprMessageList& messages);
