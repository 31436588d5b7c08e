// Token codes of the expression tokeniser and the token record that the
// tokeniser produces and the precedence parser stacks.
#pragma once

#include <cstdint>

#include "kernel/expr/ParseTree.h"
#include "platform/support/YString.h"

enum ExprToken : std::int32_t {
  TokEnd = 0,
  TokOrOr = 1,
  TokXorXor = 2,
  TokAndAnd = 3,
  TokOr = 4,
  TokAnd = 5,
  TokEq = 6,
  TokNe = 7,
  TokLt = 8,
  TokGt = 9,
  TokLe = 10,
  TokGe = 11,
  TokPlus = 12,
  TokMinus = 13,
  TokTimes = 14,
  TokDivide = 15,
  TokPower = 16,
  TokStarStar = 17,
  TokNegate = 18,
  TokTilde = 19,
  TokBang = 20,
  TokOpen = 21,
  TokClose = 22,
  TokValue = 23,
  TokComma = 24,
  TokUnaryPlus = 25,
  TokQuestion = 26,
  TokColon = 27,
  // Not a token: the previous token of a fresh tokeniser, so that a leading
  // sign is unary.
  TokStart = 28,
};

inline constexpr int ExprTokenCount = 28;

enum class TokenValueKind : std::int32_t { Number = 0, Name = 1, Node = 2 };

struct TokenRecord {
  std::int32_t code = TokEnd;
  TokenValueKind valueKind = TokenValueKind::Number;
  YString text;
  double number = 0;
  INPparseNode* node = nullptr;
};
