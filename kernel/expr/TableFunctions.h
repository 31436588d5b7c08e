// table() and tablex(): piecewise-linear lookup in points written in the call
// (in any order, as constants or expressions), holding the end values or
// extending the end segments; and the evaluator's handlers of named tables.
#pragma once

#include <cstdint>

#include "kernel/expr/BuiltinFunctionTable.h"

extern const CallNImpl implTable;  // table (73)
extern const CallNImpl implTablex; // tablex (74)

// The shared body of table and tablex.
template <class T>
T evaluateTableCall(EvalContext& context, const INPparseNode* call, std::int32_t derivative, bool extrapolate);

// Preparation hook of both rows: the call's ArbLookUpTable, kept by the
// tree's parser state, named by the call's hidden last argument.
BuiltinPrepareFunction prepareTable;

// Node handlers of TableCall (21) and TableSlope (22) nodes.
template <class T>
std::int32_t evalTableCall(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalTableSlope(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
