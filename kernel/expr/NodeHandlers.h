// The evaluator's node handlers, one template per node kind over the scalar
// type; the dispatch tables hold their instantiations.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

template <class T>
std::int32_t evalBinary(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalCall1(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalConstant(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalControlVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalArgumentList(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalParamRef(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalSpecialVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalSubExpression(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
template <class T>
std::int32_t evalCallN(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
// Reports the internal error of a kind that must not be evaluated; E_PANIC.
template <class T>
std::int32_t reportMissingHandler(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);
