// Node constructors shared by the parser, the derivative rules and the
// rewrites: constant operands are folded and neutral operands dropped as the
// nodes are built, so derivative trees come out small.
#include <cassert>

#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/ConstantFolding.h"
#include "kernel/expr/OperatorTable.h"
#include "kernel/expr/ParserState.h"
#include "kernel/expr/VariableContext.h"

// Builds expression nodes from operator and built-in table rows, and returns something smaller
// where it can. Constant operands are folded first through the row's own double implementation; if
// foldedValue gives nothing, the binary operators try their neutral and absorbing operands, and a
// real node is the last resort. Callers must therefore use the returned pointer, which may be one
// of their operands, a constant or a node of another kind. Derivatives of calls are built as
// further nodes that share or copy the call's fields.
INPparseNode* ParserState::makeBinary(Circuit* circuit, std::int32_t kind, INPparseNode* a, INPparseNode* b) {
  assert(a && b);
  const OperatorDef* row = findOperatorByKind(kind);
  assert(row && "makeBinary takes operator-table kinds only");
  if (a->isConstant() && b->isConstant() && row->impl) {
    // The folding context carries the parser's logic levels, because operators such as the smooth
    // or take their result from them.
    EvalContext context = foldContext(circuit, &options.logic);
    if (const auto folded = foldedValue(row->impl->implDouble(a->value, b->value, context), context))
      return makeConstant(*folded);
  }
  switch (kind) {
  case Add:
    if (a->isConstant(0))
      return b;
    if (b->isConstant(0))
      return a;
    break;
  case Sub:
    if (b->isConstant(0))
      return a;
    if (a->isConstant(0))
      return makeUnaryCall(circuit, 44, b);
    break;
  case Mul:
    // The zero operand itself is returned and the other subtree drops out, so nothing in it is
    // evaluated.
    if (a->isConstant(0))
      return a;
    if (b->isConstant(0))
      return b;
    if (a->isConstant(1))
      return b;
    if (b->isConstant(1))
      return a;
    break;
  case Div:
    // This comes before the test for a zero divisor, so a 0 / 0 that did not fold becomes 0.
    if (a->isConstant(0))
      return a;
    if (b->isConstant(1))
      return a;
    if (b->isConstant(0))
      return makeUnaryCall(circuit, 90, a);
    break;
  case Pow:
  case PowAlt:
    // The base is not looked at, so 0 to the power 0 also ends as 1 if folding gave nothing.
    if (b->isConstant(0))
      return makeConstant(1);
    if (b->isConstant(1))
      return a;
    break;
  default:
    break;
  }
  INPparseNode* node = newNode();
  node->kind = row->kind;
  node->left = a;
  node->right = b;
  node->name = row->text;
  setImplementations(node, row->impl);
  return node;
}

// The id must belong to a one-argument row that has an implementation; the row is used right after
// the asserts.
INPparseNode* ParserState::makeUnaryCall(Circuit* circuit, std::int32_t id, INPparseNode* x) {
  assert(x);
  const BuiltinFunctionDef* row = BuiltinFunctionTable::findById(id);
  assert(row && row->shape == BuiltinShape::OneArgument && row->unary);
  if (x->isConstant()) {
    EvalContext context = foldContext(circuit, &options.logic);
    if (const auto folded = foldedValue(row->unary->implDouble(x->value, context), context))
      return makeConstant(*folded);
  }
  INPparseNode* node = newNode();
  node->kind = Call1;
  node->functionId = static_cast<std::uint8_t>(id);
  node->left = x;
  node->name = row->name;
  setImplementations(node, row->unary);
  return node;
}

INPparseNode* ParserState::makeBinaryCall(Circuit* circuit, std::int32_t id, INPparseNode* a, INPparseNode* b) {
  assert(a && b);
  const BuiltinFunctionDef* row = BuiltinFunctionTable::findById(id);
  assert(row && row->shape == BuiltinShape::TwoArguments && row->binary);
  if (a->isConstant() && b->isConstant()) {
    EvalContext context = foldContext(circuit, &options.logic);
    if (const auto folded = foldedValue(row->binary->implDouble(a->value, b->value, context), context))
      return makeConstant(*folded);
  }
  INPparseNode* node = newNode();
  // The id itself serves as the node kind, where one-argument calls share Call1 and differ by
  // functionId.
  node->kind = id;
  node->functionId = static_cast<std::uint8_t>(id);
  node->left = a;
  node->right = b;
  node->name = row->name;
  setImplementations(node, row->binary);
  return node;
}

// The node evaluates the same implementation with k as its selector: k = 2 on a limit call gives
// the slope by its second argument. The argument list is shared with the caller, not copied. An id
// without a multi-argument row gives null, where the sibling constructors assert.
INPparseNode* ParserState::makePartialCall(std::int32_t id, INPparseNode* arguments, std::int32_t k) {
  const BuiltinFunctionDef* row = BuiltinFunctionTable::findById(id);
  if (!row || row->shape != BuiltinShape::MultiArgument)
    return nullptr;
  INPparseNode* node = newNode();
  node->kind = CallN;
  node->functionId = static_cast<std::uint8_t>(id);
  node->left = arguments;
  node->derivIndex = k;
  node->name = row->name;
  setImplementations(node, row->nary);
  return node;
}

// Only the kind of the copy changes, so the slope node keeps the table call's operands and the
// original stays as it was.
INPparseNode* ParserState::makeTableDerivative(const INPparseNode* tableCall) {
  assert(tableCall && tableCall->kind == TableCall);
  INPparseNode* node = fieldCopy(*tableCall);
  node->kind = TableSlope;
  return node;
}

INPparseNode* ParserState::makeParameterDerivative(const INPparseNode* paramRef, const DerivativeVariable& variable,
                                                   Circuit*) {
  assert(paramRef && paramRef->kind == ParamRef);
  // Name binding leaves an unresolved parameter with index -1 and no object; its derivative is
  // taken as 0.
  if (paramRef->paramIndex < 0 || !paramRef->object)
    return makeConstant(0);
  INPparseNode* node = fieldCopy(*paramRef);
  // The table that owns the parameter turns the copy into the derivative in place.
  static_cast<VariableContext*>(paramRef->object)->derivativeNode(paramRef->name.view(), variable, node);
  return node;
}
