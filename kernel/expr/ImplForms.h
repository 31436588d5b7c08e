// Turns one operation, written once as a template over the scalar type, into
// the double, 80-bit and binary128 forms that nodes call.
#pragma once

#include "kernel/expr/EvalContext.h"

// Op is a type with `template <class T> static T apply(T a, T b, EvalContext&)`.
template <class Op>
double binaryDoubleForm(double a, double b, EvalContext& context) {
  return Op::template apply<double>(a, b, context);
}
template <class Op, class T>
void binaryWideForm(T* out, const T* a, const T* b, EvalContext& context) {
  *out = Op::template apply<T>(*a, *b, context);
}
template <class Op>
constexpr BinaryImpl binaryImplOf() {
  return {&binaryDoubleForm<Op>, &binaryWideForm<Op, Real80>, &binaryWideForm<Op, Quad>};
}

// Op is a type with `template <class T> static T apply(T x, EvalContext&)`.
template <class Op>
double unaryDoubleForm(double x, EvalContext& context) {
  return Op::template apply<double>(x, context);
}
template <class Op, class T>
void unaryWideForm(T* out, const T* x, EvalContext& context) {
  *out = Op::template apply<T>(*x, context);
}
template <class Op>
constexpr UnaryImpl unaryImplOf() {
  return {&unaryDoubleForm<Op>, &unaryWideForm<Op, Real80>, &unaryWideForm<Op, Quad>};
}

// Widens a double constant to the precision: constants of the operations are
// double values in every precision.
template <class T>
constexpr T widen(double c) {
  return static_cast<T>(c);
}

// Op is a type with `template <class T> static T apply(EvalContext&, const
// INPparseNode* call, std::int32_t derivativeIndex)`: a multi-argument
// built-in, which evaluates its own arguments.
template <class Op>
double callNDoubleForm(EvalContext& context, const INPparseNode* node, std::int32_t right) {
  return Op::template apply<double>(context, node, right);
}
template <class Op, class T>
void callNWideForm(T* out, EvalContext& context, const INPparseNode* node, std::int32_t right) {
  *out = Op::template apply<T>(context, node, right);
}
template <class Op>
constexpr CallNImpl callNImplOf() {
  return {&callNDoubleForm<Op>, &callNWideForm<Op, Real80>, &callNWideForm<Op, Quad>};
}
