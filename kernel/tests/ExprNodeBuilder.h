// Hand-built expression nodes for the evaluator and parameter tests: each node
// carries the implementations of its kind, without the parser's folding.
#pragma once

#include "kernel/expr/OperatorImpl.h"
#include "kernel/expr/OperatorTable.h"
#include "kernel/expr/ParserState.h"

class VariableContext;

// The builder only fills in fields and returns the node from newNode(), so operands have to be
// built before the node that takes them. It keeps a reference to the ParserState, not a copy, so
// that object must outlive the builder.
struct ExprNodeBuilder {
  explicit ExprNodeBuilder(ParserState& pool) : state(pool) {}
  ParserState& state;

  INPparseNode* constant(double v) { return state.makeConstant(v); }
  // The voltage of node `node`, the tree's variable `index`.
  INPparseNode* variable(int index, const char* node = "a") {
    // No implementation is set here: a controlling variable supplies a value by its index rather
    // than computing one.
    INPparseNode* n = state.newNode();
    n->kind = ControlVariable;
    n->index = index;
    n->name = "v";
    n->text = node;
    return n;
  }
  INPparseNode* binary(int kind, INPparseNode* a, INPparseNode* b) {
    INPparseNode* n = state.newNode();
    n->kind = kind;
    n->left = a;
    n->right = b;
    // A kind missing from the operator table keeps the name newNode() gave it.
    if (const OperatorDef* op = findOperatorByKind(kind))
      n->name = op->text;
    setImplementations(n, findBinaryImpl(kind));
    return n;
  }
  INPparseNode* call1(int id, INPparseNode* x) {
    INPparseNode* n = state.newNode();
    n->kind = Call1;
    // The id is stored in eight bits, so it must lie in 0 to 255 to agree with the id looked up
    // below.
    n->functionId = static_cast<std::uint8_t>(id);
    n->left = x;
    setImplementations(n, findUnaryImpl(id));
    return n;
  }
  INPparseNode* paramRef(VariableContext* table, int paramIndex, const char* name, int derivative = 0) {
    INPparseNode* n = state.newNode();
    n->kind = ParamRef;
    // index holds the derivative number here, not a variable as in variable(); the parameter has
    // its own field.
    n->index = derivative;
    n->paramIndex = paramIndex;
    n->object = table;
    n->name = name;
    return n;
  }
  INPparseNode* name(const char* text) {
    INPparseNode* n = state.newNode();
    n->kind = Name;
    n->name = text;
    return n;
  }
  INPparseNode* special(int number) {
    INPparseNode* n = state.newNode();
    n->kind = SpecialVariable;
    n->index = number;
    return n;
  }
};
