// The expression tokeniser: operators, engineering numbers, names, the node
// names inside v(...), i(...) and n(...), and inline lookup tables.
#pragma once

#include "kernel/expr/ExprToken.h"
#include "kernel/expr/ParserOptions.h"
#include "kernel/expr/ParserState.h"

class ExprLexer {
public:
  // Reads from `cursor`, which is left on the first character not consumed.
  ExprLexer(ParserState& state, const ParserOptions& options, const char*& cursor);

  // Reads the next token; `inIfCondition` is true between "IF(" and its first
  // comma. False when an inline table could not be read (its message added).
  bool next(TokenRecord& token, bool inIfCondition);

private:
  enum ProbeState { ProbeNone = 0, ProbeNamed = 1, ProbeInside = 2 };

  bool previousIsValueOrClose() const;
  bool isDelimiter(char c) const;
  std::int32_t readOperator(char c, bool inIfCondition);
  bool readValue(TokenRecord& token);
  bool readInlineTable(TokenRecord& token);

  ParserState& state_;
  const ParserOptions& options_;
  const char*& cursor_;
  std::int32_t previousCode_ = TokStart;
  TokenValueKind previousKind_ = TokenValueKind::Number;
  ProbeState probe_ = ProbeNone;
};
