// The node handlers: operands first (a failing operand stops its parent),
// then the node's implementation, the probe report and the +infinity check.
#include "kernel/expr/NodeHandlers.h"

#include <cassert>
#include <limits>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExprInternalError.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ProbeReport.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/StackSpace.h"
#include "kernel/expr/VariableContext.h"

namespace {

// Evaluates a single expression node in double, 80-bit or binary128 precision, returning 0 or an
// error code and passing the value through out. Operators and one-argument calls first evaluate
// their operands through evaluateNodeAs, then run the implementation the node holds for that
// precision. Multi-argument calls instead let the implementation evaluate its own arguments, and a
// failure comes back through the context's argumentCode. Leaf nodes read a constant, a controlling
// value, a parameter or a special variable. The EvalContext carries what the nodes of one
// evaluation share, such as the tree, the input values and the distribution scope.
constexpr const char* EvalModule = "Ckt\\CKTeval";

// The implementation a node holds for precision T; null when it has none.
template <class T>
AnyImpl implementationFor(const INPparseNode* node) {
  if constexpr (std::is_same_v<T, double>)
    return node->implDouble;
  else if constexpr (std::is_same_v<T, Real80>)
    return node->implExtended;
  else
    return node->implQuad;
}

// The implementation shapes of one precision: the 80-bit and binary128 forms
// write their result through an out pointer.
template <class T>
struct PrecisionCalls {
  static T binary(const INPparseNode* node, T a, T b, EvalContext& context) {
    T r = 0;
    // The stored pointer has lost its type, so the signature named here must match binaryWideForm
    // in ImplForms.h exactly; calling through a different one is undefined behaviour. The same
    // holds for the unary and multi-argument forms below.
    fromAnyImpl<void(T*, const T*, const T*, EvalContext&)>(implementationFor<T>(node))(&r, &a, &b, context);
    return r;
  }
  static T unary(const INPparseNode* node, T x, EvalContext& context) {
    T r = 0;
    fromAnyImpl<void(T*, const T*, EvalContext&)>(implementationFor<T>(node))(&r, &x, context);
    return r;
  }
  static T callN(const INPparseNode* node, EvalContext& context) {
    T r = 0;
    // derivIndex goes along so that one implementation serves both the value and its partial
    // derivatives.
    fromAnyImpl<void(T*, EvalContext&, const INPparseNode*, std::int32_t)>(implementationFor<T>(node))(
        &r, context, node, node->derivIndex);
    return r;
  }
  static T paramValue(const VariableContext* table, int index, int derivative) {
    if constexpr (std::is_same_v<T, Real80>)
      return CKTparamExtendedValue(table, index, derivative);
    else
      return CKTparamQuadValue(table, index, derivative);
  }
};

// The double forms take and return plain values, so they need their own signatures and no out
// pointer.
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

template <class T>
bool isPlusInfinity(T x) {
  // Negative infinity and NaN do not count: the handlers pass them up as ordinary values.
  return prec::isinf(x) && x > 0;
}

// A node whose operation has no implementation in this precision cannot be
// evaluated: an internal error, reported instead of calling through null.
std::int32_t missingImplementation() {
  reportExprInternalError(EvalModule, __LINE__);
  return E_PANIC;
}

// A distribution call: 1.0 outside a statistical scope; otherwise the
// generator (always in double) registers or draws its variable.
template <class T>
std::int32_t distributionValue(const INPparseNode* node, T a, T b, EvalContext& context, T* out) {
  *out = 1;
  DistributionScope* scope = context.scope;
  if (!scope)
    return 0;
  // Counted before the kind of pass is looked at, so calls that go on to evaluate to 1.0 are
  // included.
  if (scope->keys)
    ++scope->keys->termCount;
  MonteCarloContext* monteCarlo = scope->monteCarlo;
  const bool draws = monteCarlo && !monteCarlo->nonStatistical;
  auto* generator = fromAnyImpl<DistributionImpl>(node->implDouble);
  // A missing generator matters just where it would be called; a non-statistical pass that
  // collects nothing still gets its 1.0.
  if (!generator && ((monteCarlo && monteCarlo->collectOnly) || draws))
    return missingImplementation();
  const double first = static_cast<double>(a);
  const double second = static_cast<double>(b);
  if (monteCarlo) {
    // Stored before the generator runs, so code reached from it can already read the argument of
    // this call.
    monteCarlo->callArgument = first;
    // The result is dropped, as this run serves to register the variable. With nonStatistical set,
    // the call still evaluates to 1.0.
    if (monteCarlo->collectOnly)
      generator(first, second, scope);
  }
  if (draws)
    *out = static_cast<T>(generator(first, second, scope));
  return 0;
}

} // namespace

template <class T>
std::int32_t evalBinary(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind) {
  // Distribution nodes are exempt: their generator sits in the double slot in every precision, and
  // distributionValue checks it when it is needed.
  if (kind != Distribution && !implementationFor<T>(node))
    return missingImplementation();
  // Operands are evaluated recursively, so the stack is checked at each level before going deeper.
  guardExpressionStack();
  T a = 0, b = 0;
  // A failing left operand returns before the right one is evaluated, and *out is left unwritten.
  if (const std::int32_t code = evaluateNodeAs(node->left, &a, context))
    return code;
  if (const std::int32_t code = evaluateNodeAs(node->right, &b, context))
    return code;
  T r;
  if (kind == Distribution) {
    if (const std::int32_t code = distributionValue(node, a, b, context, &r))
      return code;
  } else {
    r = PrecisionCalls<T>::binary(node, a, b, context);
    // The probe is told before the infinity check, so it also sees a result that makes the node
    // fail.
    reportProbeValue(context, node, static_cast<double>(r));
  }
  *out = r;
  // The value is stored even when the code is E_FPERROR. The test runs in the current precision,
  // so a result too large for double can still be finite and pass in the wider ones.
  return isPlusInfinity(r) ? E_FPERROR : 0;
}

template <class T>
std::int32_t evalCall1(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  // Checked before the operand, so a node that cannot be computed costs no evaluation below it.
  if (!implementationFor<T>(node))
    return missingImplementation();
  guardExpressionStack();
  T x = 0;
  if (const std::int32_t code = evaluateNodeAs(node->left, &x, context))
    return code;
  const T r = PrecisionCalls<T>::unary(node, x, context);
  reportProbeValue(context, node, static_cast<double>(r));
  *out = r;
  return isPlusInfinity(r) ? E_FPERROR : 0;
}

// A subtree folded while the tree was built was computed in double, so the wider precisions get
// that double result here.
template <class T>
std::int32_t evalConstant(const INPparseNode* node, T* out, EvalContext&, std::int32_t) {
  *out = static_cast<T>(node->value);
  return 0;
}

// The index is the position that name resolution gave the variable in the tree's list, so the
// caller's values must be in that order. Without a tree there is no count to compare with, and the
// values must cover every index used.
template <class T>
std::int32_t evalControlVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  // A probe that no variable of the tree stands for (its names were never
  // resolved against a circuit) has no value to read.
  if (!context.values || node->index < 0 || (context.tree && node->index >= context.tree->numVars))
    return E_BADEXPR;
  *out = context.valuesOf<T>()[node->index];
  return 0;
}

// Argument lists are taken apart by the multi-argument implementations; one that is evaluated as a
// value is in the wrong place and fails the expression.
template <class T>
std::int32_t evalArgumentList(const INPparseNode*, T* out, EvalContext& context, std::int32_t) {
  *out = 0;
  if (context.tree)
    context.tree->reportError("Unexpected argument list in expression");
  return E_BADEXPR;
}

template <class T>
std::int32_t evalParamRef(const INPparseNode* node, T* out, EvalContext&, std::int32_t) {
  // Binding stored the owning table in object and 0 in index, which asks for the value; the index
  // is handed on as the derivative selector.
  const auto* table = static_cast<const VariableContext*>(node->object);
  *out = PrecisionCalls<T>::paramValue(table, node->paramIndex, node->index);
  return 0;
}

template <class T>
std::int32_t evalSpecialVariable(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  // The value comes in 80-bit form and is narrowed or converted for the other two precisions.
  const Real80 value = specialVariableValue(context.circuit, node->index);
  // binary128 takes the special variables from their double value.
  if constexpr (std::is_same_v<T, Quad>)
    *out = static_cast<Quad>(static_cast<double>(value));
  else
    *out = static_cast<T>(value);
  return 0;
}

template <class T>
std::int32_t evalSubExpression(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  assert(context.tree);
  bool flagged = false;
  *out = context.tree->template getSubValue<T>(node->index, &flagged);
  // An overflow in the shared sub-expression is noted in the context and not returned as a code,
  // so the enclosing nodes carry on with the value.
  if (flagged)
    context.setOverflow();
  return 0;
}

template <class T>
std::int32_t evalCallN(const INPparseNode* node, T* out, EvalContext& context, std::int32_t) {
  if (!implementationFor<T>(node))
    return missingImplementation();
  guardExpressionStack();
  // The implementation computes its value from the arguments it could
  // collect; a failing argument makes the call fail with its code.
  const std::int32_t enclosing = context.argumentCode;
  // Calls nest: in max(a, min(b, c)) the inner call runs through here while the outer one is still
  // collecting. Clearing the code keeps an earlier failure of the outer call from being charged to
  // the inner one, and restoring it afterwards keeps that failure on record.
  context.argumentCode = 0;
  *out = PrecisionCalls<T>::callN(node, context);
  const std::int32_t code = context.argumentCode;
  context.argumentCode = enclosing;
  // No infinity check and no probe report happen here, unlike in the operator handlers; an
  // implementation such as limit reports its own probe.
  return code;
}

// Has the signature of the other handlers, so it can take the place of one; *out is left
// unwritten.
template <class T>
std::int32_t reportMissingHandler(const INPparseNode*, T*, EvalContext&, std::int32_t) {
  reportExprInternalError(EvalModule, 854);
  return E_PANIC;
}

// The handler bodies live in this source file, so other files can link just to the instantiations
// listed here. A new handler needs a line in this macro, and a new precision needs another use of
// it.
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
