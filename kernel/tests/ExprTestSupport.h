// Helpers of the expression tests: parse a text without a circuit, print what
// came out, and number the probes of a tree as name resolution would.
#pragma once

#include <map>
#include <string>

#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ExpressionPrinter.h"

struct ParsedText {
  INPparseNode* root = nullptr;
  std::string printed;  // printed tree, empty without a root
  std::string messages; // the state's messages joined by " | "
  std::string rest;     // text left after the parse
};

inline ParsedText parseText(ParserState& state, const char* text, const ParserOptions& options) {
  ParsedText result;
  bool ambiguous = false;
  const char* cursor = text;
  result.root = ExpressionParser::parse(state, cursor, options, ambiguous);
  result.rest = cursor ? cursor : "";
  if (result.root) {
    YString printed;
    printExpression(printed, result.root);
    result.printed = printed.str();
  }
  for (const YString& message : state.errors)
    result.messages += (result.messages.empty() ? "" : " | ") + message.str();
  return result;
}

// Numbers each probe by its node name in order of first use.
inline void bindProbes(INPparseNode* node, std::map<std::string, int>& indexOf) {
  if (!node)
    return;
  if (node->kind == ControlVariable) {
    auto [it, added] = indexOf.emplace(node->text.str(), static_cast<int>(indexOf.size()));
    node->index = it->second;
    return;
  }
  if (isLeftOnlyKind(node->kind)) {
    bindProbes(node->left, indexOf);
  } else if (isTwoOperandKind(node->kind) || node->kind == ArgumentList) {
    bindProbes(node->left, indexOf);
    bindProbes(node->right, indexOf);
  }
}
