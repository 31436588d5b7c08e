// The one-argument built-in functions: their values, clamps and edge rules.
#include <limits>
#include <type_traits>

#include "kernel/expr/ImplForms.h"
#include "kernel/expr/OperatorImpl.h"
#include "kernel/expr/PowerRule.h"

namespace {

// Widened from the double infinity: numeric_limits knows no binary128.
template <class T>
T plusInfinity() {
  return static_cast<T>(std::numeric_limits<double>::infinity());
}

// Out-of-domain arguments of acos and asin give +infinity, which the evaluator
// reports as a floating-point error.
struct AcosOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // NaN fails both comparisons and goes on to the library function, so it comes out as NaN and
    // not as infinity.
    if (x < -1 || x > 1)
      return plusInfinity<T>();
    return prec::acos(x);
  }
};
struct AsinOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    if (x < -1 || x > 1)
      return plusInfinity<T>();
    return prec::asin(x);
  }
};
struct AtanOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::atan(x); }
};
struct AsinhOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // The sign of x picks the form in which root and |x| are added. For x = -3 root is 3.1623, and
    // -log(6.1623) = -1.8184; log(x + root) would subtract nearly equal numbers for large negative
    // x and lose its digits.
    const T root = prec::sqrt(x * x + 1);
    if (x > 0)
      return prec::log(x + root);
    return -prec::log(root - x);
  }
};
struct AcoshOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // Written as x >= 1 so that NaN also falls to the infinity below. At x = 1 the result is
    // log(1) = 0.
    if (x >= 1)
      return prec::log(x + prec::sqrt(x * x - 1));
    return plusInfinity<T>();
  }
};
struct AtanhOp {
  template <class T>
  static T apply(T x, EvalContext& context) {
    // At and beyond the poles the result is held at 40 or -40 and flagged as clamped. The bound
    // lies above what the formula reaches inside the domain: the largest double below 1 gives
    // about 18.7, and even binary128 stays below 40.
    if (x >= 1) {
      context.setOverflow();
      return 40;
    }
    if (x <= -1) {
      context.setOverflow();
      return -40;
    }
    return T(0.5) * prec::log((1 + x) / (1 - x));
  }
};
struct SinOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::sin(x); }
};
struct CosOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::cos(x); }
};
struct TanOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::tan(x); }
};

// The argument of sinh and cosh limited to [-100, 100]. In double the limits
// are a min and a max that turn NaN into the upper bound; the wider precisions
// let NaN through.
template <class T>
T hyperbolicArgument(T x) {
  if constexpr (std::is_same_v<T, double>) {
    if (x != x)
      return 100;
  }
  if (x > 100)
    return 100;
  if (x < -100)
    return -100;
  return x;
}
struct SinhOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::sinh(hyperbolicArgument(x)); }
};
struct CoshOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::cosh(hyperbolicArgument(x)); }
};
struct TanhOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // In double this changes nothing: 1 - tanh(20) is about 8.5e-18, less than the spacing of
    // doubles near 1. In the wider precisions it is a tiny step.
    if (x > 20)
      return 1;
    if (x < -20)
      return -1;
    return prec::tanh(x);
  }
};
struct ExpOp {
  template <class T>
  static T apply(T x, EvalContext& context) {
    // Above the limit the result stays at exp(limit) and the overflow flag is set, which also
    // keeps foldedValue from folding such a call. NaN compares false and passes through to exp.
    const T limit = widen<T>(PowerLogLimit);
    if (x > limit) {
      context.setOverflow();
      x = limit;
    }
    return prec::exp(x);
  }
};

// Arguments below this, zero and negative ones included, give the logarithm of this bound in ln
// and log10.
constexpr double TinyArgument = 1e-100;

struct LnOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // The constant is ln(1e-100), so the curve joins its floor without a visible step. ln(0) and
    // ln(-5) both give -230.2585093, with no overflow flag, so such constants are folded like
    // others.
    if (x < widen<T>(TinyArgument))
      return widen<T>(-230.2585093);
    return prec::log(x);
  }
};
struct Log10Op {
  template <class T>
  static T apply(T x, EvalContext&) {
    // The same floor as in ln: log10(1e-100) is -100.
    if (x < widen<T>(TinyArgument))
      return -100;
    return prec::log10(x);
  }
};
struct SgnOp {
  // NaN fails both comparisons and gives 0.
  template <class T>
  static T apply(T x, EvalContext&) { return x > 0 ? T(1) : (x < 0 ? T(-1) : T(0)); }
};
// The square root of the magnitude: a negative argument counts by its size.
struct SqrtOp {
  // For example, -9 gives 3, with no error and no flag.
  template <class T>
  static T apply(T x, EvalContext&) { return prec::sqrt(prec::fabs(x)); }
};
// Slope of sqrt(|x|): sgn(x) / (2 sqrt|x|), and 0 at 0 and for NaN.
struct SqrtSlopeOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // At 4 the slope is 0.5 / 2 = 0.25 and at -4 it is -0.25. Zero is kept out of both divisions,
    // where the slope would be infinite.
    if (x > 0)
      return T(0.5) / prec::sqrt(x);
    if (x < 0)
      return T(-0.5) / prec::sqrt(-x);
    return 0;
  }
};
struct NegateOp {
  template <class T>
  static T apply(T x, EvalContext&) { return -x; }
};
struct AbsOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // binary128 negates negative values, so -0 stays -0; the others clear the sign.
    if constexpr (std::is_same_v<T, Quad>)
      return x < 0 ? -x : x;
    else
      return prec::fabs(x);
  }
};
struct StepOp {
  // The step is 0 at exactly 0, and for NaN too.
  template <class T>
  static T apply(T x, EvalContext&) { return x > 0 ? T(1) : T(0); }
};
struct URampOp {
  template <class T>
  static T apply(T x, EvalContext&) { return x < 0 ? T(0) : x; }
};
struct FloorOp {
  template <class T>
  static T apply(T x, EvalContext&) { return prec::floor(x); }
};

constexpr double Ln2 = 0.6931471805599453;

struct LnCoshOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // For large |x| cosh x is e^|x| / 2, so its logarithm is |x| - ln 2; at 30 the term left out
    // is about 1e-26. This also avoids the overflow of cosh, which in double comes near 710: x =
    // 1000 gives 999.3069.
    if (x > 30)
      return x - widen<T>(Ln2);
    if (x < -30)
      return -x - widen<T>(Ln2);
    return prec::log(prec::cosh(x));
  }
};
// coth x - 1/x, with its series near 0.
struct MagFuncOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // Near 0 both terms of the closed form are close to 1/x and cancel, and at 0 it would divide
    // by zero. The series is x/3 - x^3/45.
    if (prec::fabs(x) < widen<T>(0.01))
      return x / 3 * (1 - x * x / 15);
    return 1 / prec::tanh(x) - 1 / x;
  }
};
// d/dx (coth x - 1/x) = 1 + 1/x^2 - coth^2 x, with its series near 0.
struct MagFuncSlopeOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // The coefficients are 1/3, 1/15, 2/189 and 1/675, the term-by-term derivative of the series
    // of coth x - 1/x. The range is wider than in MagFuncOp because terms of size 1/x^2 cancel
    // here: at 0.05 they are about 400, against a result near 1/3.
    if (prec::fabs(x) < widen<T>(0.05)) {
      const T x2 = x * x;
      return widen<T>(0.3333333333333333) -
             x2 * (widen<T>(0.06666666666666667) -
                   x2 * (widen<T>(0.010582010582010581) - x2 * widen<T>(0.0014814814814814814)));
    }
    const T coth = 1 / prec::tanh(x);
    return 1 + 1 / (x * x) - coth * coth;
  }
};
struct ZeroValuedOp {
  // The argument is ignored, so even NaN gives 0.
  template <class T>
  static T apply(T, EvalContext&) { return 0; }
};
struct DivZeroOp {
  template <class T>
  static T apply(T x, EvalContext&) {
    // The result carries the sign of x at a fixed size of 1e30, and 0 stays 0. It is finite and
    // sets no overflow flag; NaN gives +1e30.
    if (x == 0)
      return 0;
    return x < 0 ? widen<T>(-1e30) : widen<T>(1e30);
  }
};
struct CopyOp {
  template <class T>
  static T apply(T x, EvalContext&) { return x; }
};

} // namespace

// constinit makes these constants ready before any dynamic initialiser runs, so static objects
// elsewhere can point to them whatever the order of initialisation.
constinit const UnaryImpl implAcos = unaryImplOf<AcosOp>();
constinit const UnaryImpl implAcosh = unaryImplOf<AcoshOp>();
constinit const UnaryImpl implAsin = unaryImplOf<AsinOp>();
constinit const UnaryImpl implAsinh = unaryImplOf<AsinhOp>();
constinit const UnaryImpl implAtan = unaryImplOf<AtanOp>();
constinit const UnaryImpl implAtanh = unaryImplOf<AtanhOp>();
constinit const UnaryImpl implCos = unaryImplOf<CosOp>();
constinit const UnaryImpl implCosh = unaryImplOf<CoshOp>();
constinit const UnaryImpl implExp = unaryImplOf<ExpOp>();
constinit const UnaryImpl implLn = unaryImplOf<LnOp>();
constinit const UnaryImpl implLog10 = unaryImplOf<Log10Op>();
constinit const UnaryImpl implSin = unaryImplOf<SinOp>();
constinit const UnaryImpl implSinh = unaryImplOf<SinhOp>();
constinit const UnaryImpl implSqrt = unaryImplOf<SqrtOp>();
constinit const UnaryImpl implSqrtSlope = unaryImplOf<SqrtSlopeOp>();
constinit const UnaryImpl implTan = unaryImplOf<TanOp>();
constinit const UnaryImpl implTanh = unaryImplOf<TanhOp>();
constinit const UnaryImpl implNegate = unaryImplOf<NegateOp>();
constinit const UnaryImpl implAbs = unaryImplOf<AbsOp>();
constinit const UnaryImpl implSgn = unaryImplOf<SgnOp>();
constinit const UnaryImpl implStep = unaryImplOf<StepOp>();
constinit const UnaryImpl implURamp = unaryImplOf<URampOp>();
constinit const UnaryImpl implFloor = unaryImplOf<FloorOp>();
constinit const UnaryImpl implLnCosh = unaryImplOf<LnCoshOp>();
constinit const UnaryImpl implMagFunc = unaryImplOf<MagFuncOp>();
constinit const UnaryImpl implMagFuncSlope = unaryImplOf<MagFuncSlopeOp>();
constinit const UnaryImpl implZeroValued = unaryImplOf<ZeroValuedOp>();
constinit const UnaryImpl implDivZero = unaryImplOf<DivZeroOp>();
constinit const UnaryImpl implCopy = unaryImplOf<CopyOp>();
