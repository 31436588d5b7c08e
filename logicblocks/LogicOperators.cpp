// Operators of the logic-block language: arithmetic modulo 2^32, unsigned
// comparisons giving 1 or 0, logical shifts by the right operand modulo 32,
// and 0 for division or remainder by 0.
#include "logicblocks/LogicOperators.h"

#include "logicblocks/LogicScanner.h"

namespace {

using U = std::uint32_t;

U add(U a, U b) { return a + b; }
U sub(U a, U b) { return a - b; }
U mul(U a, U b) { return a * b; }
U div(U a, U b) { return b ? a / b : 0; }
U mod(U a, U b) { return b ? a % b : 0; }
// C++ leaves shifts of a 32-bit value by 32 or more undefined, hence the remainder: a shift by 33
// moves the bits by 1.
U shl(U a, U b) { return a << (b % 32); }
U shr(U a, U b) { return a >> (b % 32); }
U lt(U a, U b) { return a < b; }
U gt(U a, U b) { return a > b; }
U le(U a, U b) { return a <= b; }
U ge(U a, U b) { return a >= b; }
U eq(U a, U b) { return a == b; }
U ne(U a, U b) { return a != b; }
U bitAnd(U a, U b) { return a & b; }
U bitOr(U a, U b) { return a | b; }
U bitXor(U a, U b) { return a ^ b; }
// Both operands are already evaluated when an operator is called, so the && here skips no work in
// the program.
U logicalAnd(U a, U b) { return a && b; }
U logicalOr(U a, U b) { return a || b; }
U plus(U a, U) { return a; }
// Subtracting from an unsigned zero wraps around: 1 becomes 4294967295.
U negate(U a, U) { return 0u - a; }
U logicalNot(U a, U) { return !a; }
U complement(U a, U) { return ~a; }

} // namespace

// A token without a case of its own yields logicalOr, so callers must pass only binary operator
// tokens; a wrong one is not reported.
LogicOperator logicBinaryOperator(int token) {
  switch (token) {
  case '+': return add;
  case '-': return sub;
  case '*': return mul;
  case '/': return div;
  case '%': return mod;
  case LT_SHL: return shl;
  case LT_SHR: return shr;
  case '<': return lt;
  case '>': return gt;
  case LT_LE: return le;
  case LT_GE: return ge;
  case LT_EQ: return eq;
  case LT_NE: return ne;
  case '&': return bitAnd;
  case '|': return bitOr;
  case '^': return bitXor;
  case LT_ANDAND: return logicalAnd;
  default: return logicalOr;
  }
}

// "+" has no case and reaches plus through the default, as does an unexpected token.
LogicOperator logicUnaryOperator(int token) {
  switch (token) {
  case '-': return negate;
  case '!': return logicalNot;
  case '~': return complement;
  default: return plus;
  }
}
