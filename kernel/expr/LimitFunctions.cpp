// limit (a hard clamp with its selector derivatives), limits (a smooth clamp
// of given sharpness) and the rewrite of the legacy limit_old into min and max.
#include <utility>

#include "kernel/CktSymbolTable.h"
#include "kernel/expr/BuiltinFunctionTable.h"
#include "kernel/expr/CallArguments.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ImplForms.h"
#include "kernel/expr/MultiArgumentFunctions.h"
#include "kernel/expr/ParserState.h"
#include "kernel/expr/ProbeReport.h"

namespace {

// Evaluates limit and limits calls: selector 0 asks for the value, and selector 1 and up for the
// partial derivative by the argument of that number. Both collect their arguments first and then
// work on plain numbers of the chosen precision. Only limit reports a probe value, and
// prepareLimitProbe registers a node for that while the tree is built. The legacy form has no
// evaluator here, because rewriteLimitOld replaces it with two nested calls at build time.
struct BuiltinLimit {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    CallArguments<T> arguments;
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectAll);
    const T x = arguments.at(0, 0);
    T lo = arguments.at(1, -1);
    T hi = arguments.at(2, 1);
    // limit(3, 5, 1) is clamped to [1, 5] and gives 3; unswapped, the test lo > x would give 5.
    if (lo > hi) {
      std::swap(lo, hi);
      // The partial derivatives follow the arguments: the second one is now
      // the upper bound and the third the lower.
      if (derivative == 2 || derivative == 3)
        derivative = 5 - derivative;
    }
    T result = 0;
    double probeCode = 0;
    if (lo == hi) {
      result = derivative == 0 ? lo : 0;
      probeCode = -1;
    } else {
      switch (derivative) {
      case 0:
        if (lo > x) {
          result = lo;
          probeCode = 1;
        } else if (x > hi) {
          result = hi;
          probeCode = 2;
        } else {
          result = x;
        }
        break;
      case 1:
        // With distinct bounds and x exactly on one of them, all three derivatives are 0.
        result = lo < x && x < hi ? 1 : 0;
        break;
      case 2:
        result = x < lo ? 1 : 0;
        break;
      case 3:
        result = x > hi && !(x < lo) ? 1 : 0;
        break;
      default:
        break;
      }
    }
    // Derivative calls report nothing, so they cannot replace the region code of the value: 0
    // inside, 1 below, 2 above, -1 for equal bounds.
    if (derivative == 0)
      reportProbeValue(context, node, probeCode);
    return result;
  }
};

// ln(cosh(u)) without overflow: beyond |u| = 30 it is |u| - ln 2.
template <class T>
T lnCoshAsymptotic(T u) {
  const T ln2 = widen<T>(0.6931471805599453);
  // The term dropped from the exact form is ln(1 + e^(-2|u|)), below 1e-26 from here on.
  if (u > 30)
    return u - ln2;
  if (u < -30)
    return -u - ln2;
  return prec::log(prec::cosh(u));
}

struct BuiltinLimits {
  template <class T>
  static T apply(EvalContext& context, const INPparseNode* node, std::int32_t derivative) {
    CallArguments<T> arguments;
    collectCallArguments(arguments, node, context, ArgumentCollectMode::CollectAll);
    const T x = arguments.at(0, 0);
    const T lo = arguments.at(1, -1);
    const T hi = arguments.at(2, 1);
    const T k = arguments.at(3, 1);
    const T half = widen<T>(0.5);
    if (lo == hi)
      return derivative == 0 ? hi : 0;
    const T width = hi - lo;
    // The general formulas divide by s and k. As k goes to 0 the curve flattens to the midpoint of
    // the bounds, so the slope by x falls to the default 0.
    if (k == 0) {
      switch (derivative) {
      case 0:
        return (lo + hi) * half;
      case 2:
      case 3:
        return half;
      case 4:
        return ((x - lo) * (x - lo) / width - (x - hi) * (x - hi) / width) * widen<T>(0.25);
      default:
        return 0;
      }
    }
    // Reversed bounds need no swap: s changes sign, f and g trade places with flipped signs, and
    // lc / s stays the same.
    const T s = k / width;
    const T f = s * (x - lo);
    const T g = s * (x - hi);
    const T lc = lnCoshAsymptotic(f) - lnCoshAsymptotic(g);
    const T tf = prec::tanh(f);
    const T tg = prec::tanh(g);
    switch (derivative) {
    case 0:
      // With lo = -1, hi = 1, k = 2 and x = 100: s = 1, f = 101, g = 99, lc = 2, and the result is
      // (2 - 1 + 1) / 2 = 1, the upper bound.
      return (lc / s + lo + hi) * half;
    case 1:
      return (tf - tg) * half;
    case 2:
      // The slopes by x, lo and hi add up to 1, since moving all three moves the result equally.
      return (tf * ((x - lo) / width - 1) - tg * (x - hi) / width - lc / k + 1) * half;
    case 3:
      return (-tf * (x - lo) / width + tg * ((x - hi) / width + 1) + lc / k + 1) * half;
    case 4:
      return ((tf * (x - lo) - tg * (x - hi)) / k - lc * width / k / k) * half;
    default:
      return 0;
    }
  }
};

} // namespace

const CallNImpl implLimit = callNImplOf<BuiltinLimit>();
const CallNImpl implLimits = callNImplOf<BuiltinLimits>();

bool prepareLimitProbe(Circuit* circuit, ParserState&, INPparseNode* node, std::int32_t*, std::uint8_t,
                       std::int32_t*, std::int32_t, ExpressionProbeSink* probes) {
  if (probes && probesWanted(circuit))
    registerNodeProbe(circuit, probes, node, CKTinternString(circuit, node->name));
  return true;
}

INPparseNode* rewriteLimitOld(Circuit* circuit, INPparseNode* arguments, ParserState& state, std::string_view) {
  INPparseNode* nodes[3] = {};
  if (countArguments(arguments) != 3) {
    state.addError("Incorrect number of arguments to function '%s'", "LIMIT");
    return nullptr;
  }
  // The argument list nests to the left, so the last argument hangs at the top.
  nodes[2] = arguments->right;
  nodes[1] = arguments->left->right;
  nodes[0] = arguments->left->left;
  constexpr std::int32_t MaxId = 55;
  constexpr std::int32_t MinId = 56;
  // The upper bound wins when the bounds are reversed: (3, 5, 1) gives min(max(3, 5), 1) = 1,
  // where limit gives 3.
  return state.makeBinaryCall(circuit, MinId, state.makeBinaryCall(circuit, MaxId, nodes[0], nodes[1]), nodes[2]);
}
