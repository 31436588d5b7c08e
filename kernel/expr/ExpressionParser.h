// The operator-precedence expression parser, its call builder, and the
// symbolic differentiation of the trees it builds.
#pragma once

#include <vector>

#include <string_view>

#include "kernel/expr/ParserOptions.h"
#include "kernel/expr/ParserState.h"

class VariableReach;

class ExpressionParser {
public:
  // Parses from `cursor` (left on the first character not consumed) into the
  // state's pool; null when the text cannot be parsed (messages in the state).
  // `usesAmbiguousFunction` is set when a call of log or pwr was met.
  static INPparseNode* parse(ParserState& state, const char*& cursor, const ParserOptions& options,
                             bool& usesAmbiguousFunction);

  // Turns a call of `name` on `arguments` (null, one node or a left-nested
  // list) into a node; null after adding a message.
  static INPparseNode* makeCall(ParserState& state, std::string_view name, INPparseNode* arguments,
                                const ParserOptions& options, bool& usesAmbiguousFunction);

  // d(node)/d(variable), built in the state's pool; null when the sub-tree
  // holds something that cannot be differentiated (internal error reported).
  // With `reach` (selected for the variable) the sub-trees that do not reach
  // the variable are not walked.
  static INPparseNode* differentiate(ParserState& state, INPparseNode* node, const DerivativeVariable& variable,
                                     Circuit* circuit, const VariableReach* reach = nullptr);
  static bool isSameVariable(Circuit* circuit, const INPparseNode* node, const DerivativeVariable& variable);
};

// Number of arguments in a call's argument list (0 for null).
int countArguments(const INPparseNode* arguments);
// The argument nodes of a call's left-nested argument list, first to last.
std::vector<INPparseNode*> argumentNodesInOrder(INPparseNode* arguments);
