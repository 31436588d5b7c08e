// Helpers of the expression tests: parse a text without a circuit and print
// what came out.
#pragma once

#include <string>

#include "Ckt/expr/ExpressionParser.h"
#include "Ckt/expr/ExpressionPrinter.h"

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
