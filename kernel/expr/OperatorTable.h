// The operator table: node kind, token code, text and implementations of every
// binary operator, shared by the parser, the node constructors and the printer.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

struct OperatorDef {
  std::int32_t kind;
  std::int32_t token;
  const char* text;
  const BinaryImpl* impl; // null for the argument-list link
};

// The 20 rows in table order.
extern const OperatorDef operatorTable[20];

// First row with this token code, or null.
const OperatorDef* findOperatorByToken(std::int32_t token);
// First row with this node kind, or null (so kind 16 is always "^").
const OperatorDef* findOperatorByKind(std::int32_t kind);
