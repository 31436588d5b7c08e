// The two-argument built-in functions atan2, max, min, lnexp_1 and its slope.
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/OperatorImpl.h"

namespace {

struct Atan2Op {
  template <class T>
  static T apply(T a, T b, EvalContext&) {
    if (a == 0 && b == 0)
      return 0;
    return prec::atan2(a, b);
  }
};
// max(NaN, b) is b and max(a, NaN) is NaN; min alike.
struct MaxOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return a > b ? a : b; }
};
struct MinOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return a < b ? a : b; }
};

// Above this margin of a over ln(b), e^a alone decides ln(e^a + b). Each
// precision has its own threshold, set by how far its mantissa reaches.
template <class T>
constexpr double lnExpThreshold();
template <>
constexpr double lnExpThreshold<double>() { return 40; }
template <>
constexpr double lnExpThreshold<Real80>() { return 45; }
template <>
constexpr double lnExpThreshold<Quad>() { return 80; }

// ln(e^a + b).
struct LnExp1Op {
  template <class T>
  static T apply(T a, T b, EvalContext&) {
    if (a - prec::log(b) > widen<T>(lnExpThreshold<T>()))
      return a;
    return prec::log(prec::exp(a) + b);
  }
};
// d/da ln(e^a + b) = e^a / (b + e^a).
struct DLnExp1Op {
  template <class T>
  static T apply(T a, T b, EvalContext&) {
    if (a - prec::log(b) > widen<T>(lnExpThreshold<T>()))
      return 1;
    const T ea = prec::exp(a);
    return ea / (b + ea);
  }
};

} // namespace

constinit const BinaryImpl implAtan2 = binaryImplOf<Atan2Op>();
constinit const BinaryImpl implMax = binaryImplOf<MaxOp>();
constinit const BinaryImpl implMin = binaryImplOf<MinOp>();
constinit const BinaryImpl implLnExp1 = binaryImplOf<LnExp1Op>();
constinit const BinaryImpl implDLnExp1 = binaryImplOf<DLnExp1Op>();
