// Expression tree nodes: the node kinds (also the index into the evaluator's
// dispatch tables) and the node record that every tree walk reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/support/YString.h"

class ParserState;

enum NodeKind : std::int32_t {
  Name = 0,
  OrOr = 1,
  XorXor = 2,
  AndAnd = 3,
  Or = 4,
  And = 5,
  Eq = 6,
  Ne = 7,
  Lt = 8,
  Gt = 9,
  Le = 10,
  Ge = 11,
  Add = 12,
  Sub = 13,
  Mul = 14,
  Div = 15,
  Pow = 16,
  Call1 = 17,
  Constant = 18,
  ControlVariable = 19,
  ArgumentList = 20,
  TableCall = 21,
  TableSlope = 22,
  ParamRef = 23,
  SpecialVariable = 24,
  Distribution = 25,
  SubExpression = 26,
  Atan2 = 54,
  Max = 55,
  Min = 56,
  PowDerivative = 60,
  DLnExp1 = 61,
  AltDiv = 62,
  PowAlt = 66,
  UserCall = 67,
  CallN = 68,
  DigOr = 91,
  DigAnd = 92,
  LnExp1 = 93,
  Unset = 97,
};

// Number of entries of a per-kind table (kinds 0 to 97 are used).
inline constexpr int NodeKindTableSize = 100;

// The kinds with a left and a right operand; walks treat ArgumentList alike.
constexpr bool isTwoOperandKind(std::int32_t kind) {
  return (kind >= OrOr && kind <= Pow) || kind == Distribution || (kind >= Atan2 && kind <= Min) ||
         (kind >= PowDerivative && kind <= AltDiv) || kind == PowAlt || (kind >= DigOr && kind <= LnExp1);
}

// The kinds whose only child is `left`.
constexpr bool isLeftOnlyKind(std::int32_t kind) {
  return kind == Call1 || kind == TableCall || kind == TableSlope || kind == UserCall || kind == CallN;
}

// functionId of a node that is not a built-in call, and of a call kept by name.
inline constexpr std::uint8_t FunctionIdUnset = 97;
inline constexpr std::uint8_t FunctionIdByName = 255;

// An implementation pointer as a node stores it; the evaluator converts it back
// to the shape that the node's kind calls for (see EvalContext.h).
using AnyImpl = void (*)();

template <class F>
inline AnyImpl toAnyImpl(F* f) {
  return reinterpret_cast<AnyImpl>(f);
}
template <class F>
inline F* fromAnyImpl(AnyImpl f) {
  return reinterpret_cast<F*>(f);
}

// One expression node. Nodes belong to the pool of a ParserState and are never
// freed one by one; operands may be shared between several parents.
struct INPparseNode {
  std::int32_t kind = Unset;
  std::uint8_t functionId = FunctionIdUnset;
  bool marked = false;

  // First operand: the constant's value, the left child, or an index
  // (ControlVariable position, SpecialVariable number, SubExpression number,
  // ParamRef derivative position).
  union {
    double value;
    INPparseNode* left;
    std::int32_t index;
  };
  // Second operand: the right child (last argument of an ArgumentList), the
  // ParamRef's paramIndex (-1 unbound), or a CallN's derivative index.
  union {
    INPparseNode* right;
    std::int32_t paramIndex;
    std::int32_t derivIndex;
  };

  std::int32_t tag = 0;
  std::int32_t serial = 0;
  YString name;
  YString text;

  AnyImpl implDouble = nullptr;
  AnyImpl implExtended = nullptr;
  AnyImpl implQuad = nullptr;
  // ParamRef: the VariableContext in which paramIndex is valid (null when
  // unbound); TableCall and TableSlope: the lookup table.
  void* object = nullptr;

  ParserState* pool = nullptr;

  INPparseNode() : left(nullptr), right(nullptr) {}
  static_assert(sizeof(double) == sizeof(INPparseNode*), "the first operand word holds a double or a pointer");
  // Field copy of everything but the pool.
  INPparseNode(const INPparseNode& other)
      : kind(other.kind), functionId(other.functionId), marked(other.marked), tag(other.tag), serial(other.serial), name(other.name), text(other.text), implDouble(other.implDouble),
        implExtended(other.implExtended), implQuad(other.implQuad), object(other.object) {
    // The operand words are copied as bytes: which member is live depends on the kind.
    std::memcpy(static_cast<void*>(&left), &other.left, sizeof left);
    std::memcpy(static_cast<void*>(&right), &other.right, sizeof right);
  }
  INPparseNode& operator=(const INPparseNode&) = delete;
  // Field copy of everything but the pool over this node, which stays in its
  // pool (parents that point at it see the other node's contents).
  void takeFieldsOf(const INPparseNode& other) {
    if (&other == this)
      return;
    kind = other.kind;
    functionId = other.functionId;
    marked = other.marked;
    std::memcpy(static_cast<void*>(&left), &other.left, sizeof left);
    std::memcpy(static_cast<void*>(&right), &other.right, sizeof right);
    tag = other.tag;
    serial = other.serial;
    name = other.name;
    text = other.text;
    implDouble = other.implDouble;
    implExtended = other.implExtended;
    implQuad = other.implQuad;
    object = other.object;
  }

  bool isConstant() const { return kind == Constant; }
  bool isConstant(double v) const { return kind == Constant && value == v; }
  // A call of ddt (64) or sdt (65), which in a circuit becomes the voltage of
  // an internal behavioural source.
  bool isTimeDerivativeCall() const {
    return (kind == Call1 || kind == TableCall) && (functionId == 64 || functionId == 65);
  }
};

// The logic levels of the smooth-logic functions, taken from the circuit's
// options when a tree is parsed and kept with the tree.
struct LogicLevels {
  double threshHigh = 2.2; // VH, "logicThreshHigh"
  double threshLow = 2.1;  // VL, "logicThreshLow"
  double high = 5.0;       // OH, "logicHigh"
  double low = 0.0;        // OL, "logicLow"

  // S = (OH - OL) / (VH - VL): slope of the smooth logic between the thresholds.
  double slope() const { return (high - low) / (threshHigh - threshLow); }
  // K = S / (VH - VL).
  double gain() const { return slope() / (threshHigh - threshLow); }
};
