// The arithmetic operators "+", "-", "*", the two divisions and the power
// operators, with their clamps and soft-overflow flags.
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/OperatorImpl.h"
#include "kernel/expr/PowerRule.h"
#include "kernel/expr/SourceRampFactor.h"

namespace {

// The double sum, difference and product are formed in 80-bit arithmetic and
// tested against the clamp before they are rounded to double; the wider
// precisions compute in their own type.
template <class T>
struct SumWorkType {
  using type = T;
};
template <>
struct SumWorkType<double> {
  using type = Real80;
};

constexpr double SumLimit = 1e308;
constexpr double QuotientLimit = 1e30;
constexpr double AltQuotientLimit = 1e9;

// Clamps a sum, difference or product to +-1e308, keeping its sign; a NaN
// passes without flag.
template <class T, class W>
T clampSum(W r, EvalContext& context) {
  if (prec::fabs(r) >= static_cast<W>(SumLimit)) {
    context.setOverflow();
    return r > 0 ? widen<T>(SumLimit) : -widen<T>(SumLimit);
  }
  return static_cast<T>(r);
}

struct AddOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    using W = typename SumWorkType<T>::type;
    return clampSum<T>(static_cast<W>(a) + static_cast<W>(b), context);
  }
};
struct SubOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    using W = typename SumWorkType<T>::type;
    return clampSum<T>(static_cast<W>(a) - static_cast<W>(b), context);
  }
};
struct MulOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    using W = typename SumWorkType<T>::type;
    return clampSum<T>(static_cast<W>(a) * static_cast<W>(b), context);
  }
};

// A division by zero is a soft failure unless the sources are stepped down to
// 1 % or less, where such divisions are expected.
bool divisionByZeroIsFlagged(const Circuit* circuit) {
  if (!circuit)
    return true;
  return devif_GetPtaRampFactor(circuit) * circuit->sourceFactor > 0.01;
}

struct DivOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    const T limit = widen<T>(QuotientLimit);
    if (b != 0) { // NaN counts as non-zero
      const T q = a / b;
      if (q > limit) {
        context.setOverflow();
        return limit;
      }
      if (q < -limit) {
        context.setOverflow();
        return -limit;
      }
      return q;
    }
    if (a == 0)
      return 1;
    if (divisionByZeroIsFlagged(context.circuit))
      context.setOverflow();
    return a > 0 ? limit : -limit;
  }
};

// The second division of the derivative rules: limited to +-1e9 without flag.
struct AltDivOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) {
    const T limit = widen<T>(AltQuotientLimit);
    if (b == 0)
      return a > 0 ? limit : (a < 0 ? -limit : T(1));
    const T q = a / b;
    // In double the limits are a min and a max that turn a NaN quotient into
    // the upper bound; the wider precisions let the NaN through.
    if constexpr (std::is_same_v<T, double>) {
      if (q != q)
        return limit;
    }
    if (q > limit)
      return limit;
    if (q < -limit)
      return -limit;
    return q;
  }
};

struct PowOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    return powerRule(a, b, context);
  }
};

struct PowAltOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    if (a == 0 && b < 0)
      return 0;
    return powerRule(a, b, context);
  }
};

// d/dx x^b = b * x^(b-1), with the power rule's limits and flag.
struct PowDerivativeOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    if (a == 0 && b == 0)
      return 0;
    const T exponent = b - 1;
    if (a == 0 && exponent == 0)
      return b;
    return powerRule(a, exponent, context) * b;
  }
};

} // namespace

constinit const BinaryImpl implAdd = binaryImplOf<AddOp>();
constinit const BinaryImpl implSub = binaryImplOf<SubOp>();
constinit const BinaryImpl implMul = binaryImplOf<MulOp>();
constinit const BinaryImpl implDiv = binaryImplOf<DivOp>();
constinit const BinaryImpl implAltDiv = binaryImplOf<AltDivOp>();
constinit const BinaryImpl implPow = binaryImplOf<PowOp>();
constinit const BinaryImpl implPowAlt = binaryImplOf<PowAltOp>();
constinit const BinaryImpl implPowDerivative = binaryImplOf<PowDerivativeOp>();
