// The evaluator's entry points for whole trees: constants, parameters inside
// a statistical scope, guarded device evaluation, and the one-time
// preparation of a device expression.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"
#include "kernel/expr/EvalContext.h"

class IFparseTree;
class MonteCarloContext;
struct RandomKeyContext;
class YString;

// Value of a tree without controlling variables; E_BADPARAMEXPR for anything
// that is not a constant expression. Deletes the tree when asked.
std::int32_t evaluateConstantTree(Circuit* circuit, IFparseTree* tree, double* out, bool deleteTree);

// Value of a parameter's tree inside a distribution scope; true on success.
bool evaluateParameterTree(Circuit* circuit, INPparseTree* tree, double* out, RandomKeyContext* keys,
                           MonteCarloContext* monteCarlo);

// A device expression's value and derivatives; a QuorvaneException of code 1
// or 2 raised inside becomes E_FPERROR.
std::int32_t evaluateTreeGuarded(IFparseTree* tree, Circuit* circuit, double* value, double* variableValues,
                                 double* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink);
std::int32_t evaluateTreeGuardedExtended(IFparseTree* tree, Circuit* circuit, Real80* value, Real80* variableValues,
                                         Real80* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink);
std::int32_t evaluateTreeGuardedQuad(IFparseTree* tree, Circuit* circuit, Quad* value, Quad* variableValues,
                                     Quad* derivativeValues, bool* overflow, ExpressionProbeSink* probeSink);

// Prepares a device expression once: E_EXISTS when it was prepared before;
// otherwise simplifies it, giving the built-ins' preparation hooks the
// state-word counter, the flags as mode and the probe sink, and appends its
// messages to `messageText`, one per line.
std::int32_t CKTparamOptimiseExpression(IFparseTree* tree, Circuit* circuit, YString* messageText,
                                        std::int32_t* stateCount, std::int32_t flags, ExpressionProbeSink* probes);
