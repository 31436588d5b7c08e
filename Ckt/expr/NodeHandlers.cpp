// The node handlers: operands first (a failing operand stops its parent),
// then the node's implementation, the probe report and the +infinity check.
#include "Ckt/expr/NodeHandlers.h"

#include <cassert>
#include <limits>
#include <type_traits>

#include "Ckt/Circuit.h"
#include "Ckt/CktSymbolTable.h"
#include "Ckt/OptionBlock.h"
#include "Ckt/SimErrorCode.h"
#include "Ckt/expr/EvalDispatch.h"
#include "Ckt/expr/ExprInternalError.h"
#include "Ckt/expr/INPparseTree.h"
#include "Ckt/expr/MonteCarloContext.h"
#include "Ckt/expr/SpecialVariables.h"
#include "Ckt/expr/VariableContext.h"

namespace {

// The implementation shapes of one precision.
template <class T>
struct PrecisionCalls;

// The double implementations return by value. Binary, unary and N-argument calls share the one
// implDouble slot, so the handler that runs must match the signature stored there; the cast itself
// checks nothing at this point.
template <>
struct PrecisionCalls<double> {
  static double binary(const INPparseNode* node, double a, double b, EvalContext& context) {
    return fromAnyImpl<BinaryImplDouble>(node->implDouble)(a, b, context);
  }
  static double unary(const INPparseNode* node, double x, EvalContext& context) {
    return fromAnyImpl<UnaryImplDouble>(node->implDouble)(x, context);
  }
  static double callN(const INPparseNode* node, EvalContext& context) {
    return fromAnyImpl<CallNImplDouble>(node->implDouble)(context, node, node->derivIndex);
  }
  static double paramValue(const VariableContext* table, int index, int derivative) {
    return CKTparamValue(table, index, derivative);
  }
};

// The Real80 implementations write their result through a pointer and take operands by address.
// The addresses are those of this call's own copies, so an implementation cannot alter the
// caller's operands.
template <>
struct PrecisionCalls<Real80> {
  static Real80 binary(const INPparseNode* node, Real80 a, Real80 b, EvalContext& context) {
    Real80 r = 0;
    fromAnyImpl<BinaryImplExtended>(node->implExtended)(&r, &a, &b, context);
    return r;
  }
  static Real80 unary(const INPparseNode* node, Real80 x, EvalContext& context) {
    Real80 r = 0;
    fromAnyImpl<UnaryImplExtended>(node->implExtended)(&r, &x, context);
    return r;
  }
  static Real80 callN(const INPparseNode* node, EvalContext& context) {
    Real80 r = 0;
    fromAnyImpl<CallNImplExtended>(node->implExtended)(&r, context, node, node->derivIndex);
    return r;
  }
  static Real80 paramValue(const VariableContext* table, int index, int derivative) {
    return CKTparamExtendedValue(table, index, derivative);
  }
};

template <>
struct PrecisionCalls<Quad> {
  static Quad binary(const INPparseNode* node, Quad a, Quad b, EvalContext& context) {
    Quad r = 0;
    fromAnyImpl<BinaryImplQuad>(node->implQuad)(&r, &a, &b, context);
    return r;
  }
  static Quad unary(const INPparseNode* node, Quad x, EvalContext& context) {
    Quad r = 0;
    fromAnyImpl<UnaryImplQuad>(node->implQuad)(&r, &x, context);
    return r;
  }
  static Quad callN(const INPparseNode* node, EvalContext& context) {
    Quad r = 0;
    fromAnyImpl<CallNImplQuad>(node->implQuad)(&r, context, node, node->derivIndex);
    return r;
  }
  static Quad paramValue(const VariableContext* table, int index, int derivative) {
    return CKTparamQuadValue(table, index, derivative);
  }
};

// Negative infinity and NaN give false, so evalBinary and evalCall1 return E_FPERROR for a result
// of +infinity but pass -infinity on with code 0.
template <class T>
bool isPlusInfinity(T x) {
  return prec::isinf(x) && x > 0;
}

// Intermediate values of tagged nodes go to the probe sink when "convDiag"
// asks for them.
template <class T>
void reportProbe(const INPparseNode* node, T value, EvalContext& context) {
  // A serial of zero or less marks an untagged node, which has nothing to report under.
  if (!context.circuit || !context.probeSink || node->serial <= 0)
    return;
  // Reporting starts at convDiag 2; 0 and 1 keep it off.
  if (context.circuit->optionBlock->convDiag <= 1)
    return;
  // The sink takes doubles, so a Real80 or Quad value loses its extra digits in the report while
  // the evaluation carries on with the full value.
  context.probeSink->reportValue(context.circuit, CKTinternName(context.circuit, node->name.c_str()), node->serial,
                                 static_cast<double>(value));
}

// A distribution call: 1.0 outside a statistical scope; otherwise the
// generator (always in double) registers or draws its variable.
template <class T>
T distributionValue(const INPparseNode* node, T a, T b, EvalContext& context) {
  DistributionScope* scope = context.scope;
  if (!scope)
    return 1;
  // Counted before the pass type is looked at, so calls that end up as 1.0 in a non-statistical
  // step are included in termCount.
  if (scope->keys)
    ++scope->keys->termCount;
  MonteCarloContext* monteCarlo = scope->monteCarlo;
  // The generator sits in implDouble whatever T is, so Real80 and Quad evaluations use the same
  // double draw and convert it at the end.
  auto* generator = fromAnyImpl<DistributionImpl>(node->implDouble);
  assert(generator);
  const double first = static_cast<double>(a);
  const double second = static_cast<double>(b);
  if (monteCarlo) {
    // Stored before either generator call below, so that the context already describes this call
    // when the generator runs.
    monteCarlo->callArgument = first;
    // The result is dropped because only the registration matters here. With collectOnly and
    // nonStatistical both set, the generator runs once and the node still evaluates to 1.
    if (monteCarlo->collectOnly)
      generator(first, second, scope);
  }
  if (!monteCarlo || monteCarlo->nonStatistical)
    return 1;
  return static_cast<T>(generator(first, second, scope));
}

} // namespace

// Serves all two-operand kinds, with `kind` separating distribution calls from ordinary operators.
// The left operand is evaluated first; if it fails, the right one is not touched and *out is not
// written.
template <class T>
std::int32_t evalBinary(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind) {
  T a = 0, b = 0;
  if (const std::int32_t code = evaluateNodeAs(node->left, &a, context))
    return code;
  if (const std::int32_t code = evaluateNodeAs(node->right, &b, context))
    return code;
  T r;
  // Distribution calls take their own path because their implDouble holds a generator, not a
  // BinaryImplDouble. Their values are not sent to the probe.
  if (kind == Distribution) {
    r = distributionValue(node, a, b, context);
  } else {
    r = PrecisionCalls<T>::binary(node, a, b, context);
    reportProbe(node, r, context);
  }
  *out = r;
  // The result is already in *out at this point, so a caller that gets E_FPERROR can still see the
  // infinite value.
  return isPlusInfinity(r) ? E_FPERROR : 0;
}

// The single operand hangs on node->left. An operand failure returns before the implementation
// runs and leaves *out as it was.
template <class T>
std::int32_t evalCall1(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  T x = 0;
  if (const std::int32_t code = evaluateNodeAs(node->left, &x, context))
    return code;
  const T r = PrecisionCalls<T>::unary(node, x, context);
  reportProbe(node, r, context);
  *out = r;
  return isPlusInfinity(r) ? E_FPERROR : 0;
}

template <class T>
std::int32_t evalConstant(const INPparseNode* node, T* out, EvalContext&, std::int32_t) {
  *out = static_cast<T>(node->value);
  return 0;
}

// Reads the value array of precision T at the node's index, so the caller must have filled the
// array for that same precision before evaluating.
template <class T>
std::int32_t evalControlVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  assert(context.values && node->index >= 0);
  *out = context.valuesOf<T>()[node->index];
  return 0;
}

// An argument list has no value of its own; its parent call is expected to read it. Reaching one
// here zeroes *out and fails with E_BADEXPR, with a message only when the context has a tree.
template <class T>
std::int32_t evalArgumentList(const INPparseNode*, T* out, EvalContext& context, std::int32_t) {
  *out = 0;
  if (context.tree)
    context.tree->reportError("Unexpected argument list in expression");
  return E_BADEXPR;
}

// Two indices are in play: paramIndex selects the parameter in the table, while index is handed on
// as the derivative number. Simplification binds references with index 0.
template <class T>
std::int32_t evalParamRef(const INPparseNode* node, T* out, EvalContext&, std::int32_t) {
  const auto* table = static_cast<const VariableContext*>(node->object);
  *out = PrecisionCalls<T>::paramValue(table, node->paramIndex, node->index);
  return 0;
}

template <class T>
std::int32_t evalSpecialVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  const Real80 value = specialVariableValue(context.circuit, node->index);
  // binary128 takes the special variables from their double value.
  if constexpr (std::is_same_v<T, Quad>)
    *out = static_cast<Quad>(static_cast<double>(value));
  else
    *out = static_cast<T>(value);
  return 0;
}

// The flag from the sub-expression is carried on in the context rather than as an error code, so
// the parent goes on evaluating with the value it received.
template <class T>
std::int32_t evalSubExpression(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  assert(context.tree);
  bool flagged = false;
  *out = context.tree->template getSubValue<T>(node->index, &flagged);
  if (flagged)
    context.setOverflow();
  return 0;
}

// The implementation receives the node itself and not operand values, so nothing is evaluated
// beforehand here. Unlike the one- and two-operand handlers, this one neither reports to the probe
// nor tests for +infinity.
template <class T>
std::int32_t evalCallN(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  *out = PrecisionCalls<T>::callN(node, context);
  return 0;
}

// Fails with E_PANIC after reporting, and leaves *out unwritten.
template <class T>
std::int32_t reportMissingHandler(const INPparseNode*, T*, EvalContext&, std::int32_t) {
  reportExprInternalError("Ckt\\CKTeval", 854);
  return E_PANIC;
}

// The handler templates are defined in this source file, so other files can link to them only
// through these explicit instantiations. A new handler needs a line here, and a new precision
// needs its own use of the macro below.
#define SIM_INSTANTIATE_HANDLERS(T)                                                                    \
  template std::int32_t evalBinary<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);           \
  template std::int32_t evalCall1<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);            \
  template std::int32_t evalConstant<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);         \
  template std::int32_t evalControlVariable<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);  \
  template std::int32_t evalArgumentList<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);     \
  template std::int32_t evalParamRef<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);         \
  template std::int32_t evalSpecialVariable<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);  \
  template std::int32_t evalSubExpression<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);    \
  template std::int32_t evalCallN<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);            \
  template std::int32_t reportMissingHandler<T>(const INPparseNode*, T*, EvalContext&, std::int32_t);

SIM_INSTANTIATE_HANDLERS(double)
SIM_INSTANTIATE_HANDLERS(Real80)
SIM_INSTANTIATE_HANDLERS(Quad)
#undef SIM_INSTANTIATE_HANDLERS
