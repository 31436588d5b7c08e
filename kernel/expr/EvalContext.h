// The frame of one expression evaluation, the per-kind node handlers and the
// shapes of the operator and built-in implementations that nodes point to.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/expr/ParseTree.h"

class Circuit;
class INPparseTree;
class MonteCarloContext;
struct RandomKeyContext;

// Statistical scope of a parameter evaluation: present only while parameters
// are evaluated for a Monte Carlo, sensitivity or worst-case pass or its set-up.
struct DistributionScope {
  Circuit* circuit = nullptr;
  MonteCarloContext* monteCarlo = nullptr;
  RandomKeyContext* keys = nullptr;
};

// Receives the intermediate values of tagged nodes for convergence diagnostics
// (option "convDiag" above 1). Implemented by the device that owns the tree.
class ExpressionProbeSink {
public:
  virtual void registerProbe(Circuit* circuit, const char* name, std::int32_t serial) = 0;
  virtual void reportValue(Circuit* circuit, const char* name, std::int32_t serial, double value) = 0;
  // Registered probes so far; gives the next serial.
  std::int32_t probeCount = 0;

protected:
  virtual ~ExpressionProbeSink() = default;
};

// One evaluation frame, made afresh for every top-level evaluation (main
// expression, each sub-expression, each derivative) on the caller's stack.
struct EvalContext {
  INPparseTree* tree = nullptr;     // may be null; argument-list messages go to it
  const void* values = nullptr;     // controlling-variable values, element type of the precision
  DistributionScope* scope = nullptr;
  Circuit* circuit = nullptr;       // may be null for constant evaluation
  ExpressionProbeSink* probeSink = nullptr;
  std::uint8_t overflow = 0;        // soft failure: a clamped or invalid result let through
  // Code of the first argument of a multi-argument call that failed; the
  // call then fails with it (evalCallN).
  std::int32_t argumentCode = 0;
  // Logic levels of the smooth-logic operators when they are not the tree's.
  const LogicLevels* logic = nullptr;

  // `logic` when set, else the levels kept with the tree, else the defaults.
  const LogicLevels& logicLevels() const;
  template <class T>
  const T* valuesOf() const {
    return static_cast<const T*>(values);
  }
  void setOverflow() { overflow = 1; }
};

// A node handler: evaluates `node` (of kind `kind`) into *out, returns a
// SimErrorCode (0, E_PANIC, E_BADEXPR, E_FPERROR or an operand's code).
template <class T>
using NodeHandler = std::int32_t (*)(const INPparseNode* node, T* out, EvalContext& context, std::int32_t kind);

// One handler per node kind; kinds 0 to 97 are used.
template <class T>
using EvalDispatchTable = std::array<NodeHandler<T>, NodeKindTableSize>;

// Implementation shapes, per precision. The 80-bit and binary128 forms write
// through an out pointer and read their operands through pointers.
using BinaryImplDouble = double(double a, double b, EvalContext& context);
using BinaryImplExtended = void(Real80* out, const Real80* a, const Real80* b, EvalContext& context);
using BinaryImplQuad = void(Quad* out, const Quad* a, const Quad* b, EvalContext& context);

using UnaryImplDouble = double(double x, EvalContext& context);
using UnaryImplExtended = void(Real80* out, const Real80* x, EvalContext& context);
using UnaryImplQuad = void(Quad* out, const Quad* x, EvalContext& context);

// Multi-argument built-ins evaluate their own arguments; `right` is the node's
// derivative index (0 the value, k the partial derivative by argument k).
using CallNImplDouble = double(EvalContext& context, const INPparseNode* node, std::int32_t right);
using CallNImplExtended = void(Real80* out, EvalContext& context, const INPparseNode* node, std::int32_t right);
using CallNImplQuad = void(Quad* out, EvalContext& context, const INPparseNode* node, std::int32_t right);

// Distribution calls run in double in every precision, with the scope of the
// evaluation (never null when called).
using DistributionImpl = double(double a, double b, DistributionScope* scope);

// The three precisions of one operation, as the operator and built-in tables
// copy them into nodes.
template <class D, class E, class Q>
struct ImplTriple {
  D* implDouble;
  E* implExtended;
  Q* implQuad;
};
// Copies the three implementations of an operation into a node; a null table
// leaves the node without any.
template <class D, class E, class Q>
void setImplementations(INPparseNode* node, const ImplTriple<D, E, Q>* impl) {
  if (!impl)
    return;
  node->implDouble = toAnyImpl(impl->implDouble);
  node->implExtended = toAnyImpl(impl->implExtended);
  node->implQuad = toAnyImpl(impl->implQuad);
}

using BinaryImpl = ImplTriple<BinaryImplDouble, BinaryImplExtended, BinaryImplQuad>;
using UnaryImpl = ImplTriple<UnaryImplDouble, UnaryImplExtended, UnaryImplQuad>;
using CallNImpl = ImplTriple<CallNImplDouble, CallNImplExtended, CallNImplQuad>;
