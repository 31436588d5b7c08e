// The truth-valued operators (logical, comparison, "!") and the smooth logic
// of "|", "&", "~", digor, digand and the logic-band window.
#include <type_traits>

#include "kernel/expr/ImplForms.h"
#include "kernel/expr/OperatorImpl.h"

namespace {

// Any value that is not 0 is true, NaN included.
template <class T>
bool truth(T x) {
  return x != 0;
}
template <class T>
T fromBool(bool b) {
  return b ? T(1) : T(0);
}

// Both operands arrive as computed values, so the || here does not spare the evaluation of b.
struct OrOrOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(truth(a) || truth(b)); }
};
// Compares truth and not value: 2 and 3 differ but are both true, so the result is 0.
struct XorXorOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(truth(a) != truth(b)); }
};
struct AndAndOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(truth(a) && truth(b)); }
};
// The comparison is exact, without a tolerance, and NaN is not equal even to itself.
struct EqOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a == b); }
};
struct NeOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a != b); }
};
struct LtOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a < b); }
};
struct GtOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a > b); }
};
struct LeOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a <= b); }
};
struct GeOp {
  template <class T>
  static T apply(T a, T b, EvalContext&) { return fromBool<T>(a >= b); }
};

// The logic levels widened to the precision.
template <class T>
struct Levels {
  T vh, vl, oh, ol;
  T outputSwing; // OH - OL
  T inputBand;   // VH - VL

  explicit Levels(const LogicLevels& l)
      : vh(l.threshHigh), vl(l.threshLow), oh(l.high), ol(l.low) {
    // binary128 takes the two differences from double arithmetic; the other
    // precisions form them in their own type.
    if constexpr (std::is_same_v<T, Quad>) {
      outputSwing = static_cast<T>(l.high - l.low);
      inputBand = static_cast<T>(l.threshHigh - l.threshLow);
    } else {
      outputSwing = oh - ol;
      inputBand = vh - vl;
    }
  }
};

// With a NaN on either side the test fails and a is returned, so the argument order matters:
// maxOf(l.vl, a) turns a NaN operand into VL.
template <class T>
T maxOf(T a, T b) {
  return a < b ? b : a;
}
// Here too a NaN yields the first argument, so minOf(a, l.vh) lets a NaN operand through to the
// result.
template <class T>
T minOf(T a, T b) {
  return b < a ? b : a;
}

struct SmoothOrOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    const Levels<T> l(context.logicLevels());
    if (a < l.vl && b < l.vl)
      return l.ol;
    // Needed before the formula: an operand above VH would make its factor negative and push the
    // result past OH.
    if (a > l.vh || b > l.vh)
      return l.oh;
    // With VL = 1, VH = 3, OL = 0, OH = 4, a = 2 and b = 0: b is raised to 1, and 4 - (3 - 2) * (3
    // - 1) * 4 / 2 / 2 = 2.
    return l.oh - (l.vh - maxOf(l.vl, a)) * (l.vh - maxOf(l.vl, b)) * l.outputSwing / l.inputBand / l.inputBand;
  }
};

struct SmoothAndOp {
  template <class T>
  static T apply(T a, T b, EvalContext& context) {
    const Levels<T> l(context.logicLevels());
    // One low operand decides the result. In the formula its factor would be negative and could
    // take the result below OL.
    if (a < l.vl || b < l.vl)
      return l.ol;
    if (a > l.vh && b > l.vh)
      return l.oh;
    // With the same kind of levels (VL = 1, VH = 3, OL = 0, OH = 4), a = 2 and b = 5: b is cut to
    // 3, and 0 + (2 - 1) * (3 - 1) * 4 / 2 / 2 = 2.
    return l.ol + (minOf(a, l.vh) - l.vl) * (minOf(b, l.vh) - l.vl) * l.outputSwing / l.inputBand / l.inputBand;
  }
};

struct SmoothNotOp {
  template <class T>
  static T apply(T x, EvalContext& context) {
    const Levels<T> l(context.logicLevels());
    if (x < l.vl)
      return l.oh;
    if (x > l.vh)
      return l.ol;
    // A straight line from OH at VL down to OL at VH, so it meets both early returns without a
    // jump.
    return l.ol + (l.vh - x) / l.inputBand * l.outputSwing;
  }
};

// 1 inside the logic input band [VL, VH] (NaN counts as inside).
struct LogicWindowOp {
  template <class T>
  static T apply(T x, EvalContext& context) {
    const Levels<T> l(context.logicLevels());
    // The negated form is what lets NaN through as 1; testing x >= VL && x <= VH would give 0 for
    // it.
    return fromBool<T>(!(x < l.vl || x > l.vh));
  }
};

struct NotOp {
  // The exact opposite of truth(): NaN counts as true there, so it gives 0 here.
  template <class T>
  static T apply(T x, EvalContext&) { return fromBool<T>(x == 0); }
};

} // namespace

// constinit makes the compiler build these tables, so they are filled before any dynamic
// initializer could read them.
constinit const BinaryImpl implOrOr = binaryImplOf<OrOrOp>();
constinit const BinaryImpl implXorXor = binaryImplOf<XorXorOp>();
constinit const BinaryImpl implAndAnd = binaryImplOf<AndAndOp>();
constinit const BinaryImpl implSmoothOr = binaryImplOf<SmoothOrOp>();
constinit const BinaryImpl implSmoothAnd = binaryImplOf<SmoothAndOp>();
constinit const BinaryImpl implEq = binaryImplOf<EqOp>();
constinit const BinaryImpl implNe = binaryImplOf<NeOp>();
constinit const BinaryImpl implLt = binaryImplOf<LtOp>();
constinit const BinaryImpl implGt = binaryImplOf<GtOp>();
constinit const BinaryImpl implLe = binaryImplOf<LeOp>();
constinit const BinaryImpl implGe = binaryImplOf<GeOp>();
constinit const UnaryImpl implSmoothNot = unaryImplOf<SmoothNotOp>();
constinit const UnaryImpl implLogicWindow = unaryImplOf<LogicWindowOp>();
constinit const UnaryImpl implNot = unaryImplOf<NotOp>();
