// The evaluator's per-precision dispatch tables (one node handler per node
// kind) and the entry that evaluates one node through them.
#pragma once

#include <cassert>
#include <cstdint>

#include "kernel/expr/EvalContext.h"

// Fills the three tables; runs once through the "Init" hook (and on first use
// of a table, so that evaluation before the hook cannot meet empty entries).
void buildFuncTable();

const EvalDispatchTable<double>& getDoubleEvalTable();
const EvalDispatchTable<Real80>& getExtendedEvalTable();
const EvalDispatchTable<Quad>& getQuadEvalTable();

// The table of a precision, for templates over the scalar type.
template <class T>
const EvalDispatchTable<T>& getEvalTable();
template <>
inline const EvalDispatchTable<double>& getEvalTable<double>() { return getDoubleEvalTable(); }
template <>
inline const EvalDispatchTable<Real80>& getEvalTable<Real80>() { return getExtendedEvalTable(); }
template <>
inline const EvalDispatchTable<Quad>& getEvalTable<Quad>() { return getQuadEvalTable(); }

// Evaluates `node` through the table of its precision; returns the handler's code.
template <class T>
std::int32_t evaluateNodeAs(const INPparseNode* node, T* out, EvalContext& context) {
  assert(node && node->kind >= 0 && node->kind < NodeKindTableSize);
  return getEvalTable<T>()[static_cast<unsigned>(node->kind)](node, out, context, node->kind);
}
inline std::int32_t evaluateNode(const INPparseNode* node, double* out, EvalContext& context) {
  return evaluateNodeAs(node, out, context);
}
inline std::int32_t evaluateNodeExtended(const INPparseNode* node, Real80* out, EvalContext& context) {
  return evaluateNodeAs(node, out, context);
}
inline std::int32_t evaluateNodeQuad(const INPparseNode* node, Quad* out, EvalContext& context) {
  return evaluateNodeAs(node, out, context);
}
