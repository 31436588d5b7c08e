// The expression-valued resistance: parsing, binding of the controlling
// variables' matrix entries, and the Newton and small-signal loads of the
// current the expression gives.
#include "devices/resistors/ResistanceExpression.h"

#include <algorithm>
#include <atomic>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/expr/ExpressionCost.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"

namespace {

// The simplification flags of a resistance expression.
constexpr std::int32_t kOptimiseFlags = 4;

constexpr const char* kEvaluationError = "Instance '%s': Error evaluating expression\n%s";

} // namespace

// The value and derivative arrays are sized here from the tree's numVars, so later evaluations can
// hand their raw storage to the tree without resizing.
ResistanceExpression::ResistanceExpression(std::int32_t posNode, std::int32_t negNode, std::int32_t parseFlags,
                                           const char* text, Circuit* circuit, YString* message, std::int32_t mode)
    : posNode_(posNode), negNode_(negNode) {
  const ParseTreeOptions options(mode, YString(), parseFlags, false, true);
  ExprMessageList messages;
  INPparseTree::create(circuit, text, &tree_, messages, options);
  // Success needs both a tree and an empty message list; a single parser message is enough to take
  // the error path below.
  if (tree_ && messages.empty()) {
    const auto count = static_cast<std::size_t>(tree_->numVars);
    values_.assign(count, 0.0);
    derivatives_.assign(count, 0.0);
    // One element longer than the other two arrays: with 2 variables it holds 3. evaluate() copies
    // just the first 2, so the last one stays 0.
    savedDerivatives_.assign(count + 1, 0.0);
    return;
  }
  *message = "error in resistance expression";
  for (const YString& line : messages)
    *message += "\n" + line.str();
}

// The object owns the tree, and copying is deleted in the header so that two objects cannot delete
// the same one. After a failed parse the pointer may be null, which delete accepts.
ResistanceExpression::~ResistanceExpression() { delete tree_; }

std::int32_t ResistanceExpression::variableCount() const { return tree_ ? tree_->numVars : 0; }

// Counts the branch-current and node-voltage variables and sizes the entry array from them: one of
// each gives 4 entries. Must run before registerMatrixEntries(), which binds no more pairs than
// this array has room for.
void ResistanceExpression::setup(Circuit* circuit, DEVinstance* instance) {
  if (!tree_)
    return;
  std::size_t count = 0;
  // Indexed by the variable's position in the tree, not by the running count, so variables of
  // other kinds hold a 0 here.
  branches_.assign(tree_->vars.size(), 0);
  for (std::size_t i = 0; i < tree_->vars.size(); ++i) {
    const DerivativeVariable& variable = tree_->vars[i];
    if (variable.type != DerivativeVariable::BranchCurrent && variable.type != DerivativeVariable::NodeVoltage)
      continue;
    ++count;
    if (variable.type != DerivativeVariable::BranchCurrent)
      continue;
    // A result of zero or below counts as not found. It is reported and stored as 0, and the loop
    // goes on, so one setup can report several unknown sources.
    branches_[i] = devif_FindBranch(circuit, CKTinternName(circuit, variable.name.c_str()));
    if (branches_[i] <= 0) {
      branches_[i] = 0;
      devif_Error(circuit, "Instance '%s': unknown controlling source '%s'", instance->name, variable.name);
    }
  }
  // The pointers start out null and a repeated setup drops the earlier ones, so binding has to
  // follow before a load dereferences them.
  matrixEntries_.assign(2 * count, nullptr);
}

// Without a tree or with a terminal of -1 there is nothing to stamp, and the call succeeds without
// binding.
int ResistanceExpression::registerMatrixEntries(Circuit* circuit, DEVinstance* instance, int phase) {
  if (!tree_ || posNode_ < 0 || negNode_ < 0)
    return OK;
  // k numbers the pairs and moves on only for the two kinds of controlling variable, while i walks
  // the whole tree.
  std::size_t k = 0;
  for (std::size_t i = 0; i < tree_->vars.size() && 2 * k + 1 < matrixEntries_.size(); ++i) {
    const DerivativeVariable& variable = tree_->vars[i];
    int column;
    if (variable.type == DerivativeVariable::BranchCurrent)
      column = branches_[i];
    else if (variable.type == DerivativeVariable::NodeVoltage)
      column = variable.equation;
    else
      continue;
    matrixEntries_[2 * k] = bindInstanceCell(circuit, instance, posNode_, column, phase);
    matrixEntries_[2 * k + 1] = bindInstanceCell(circuit, instance, negNode_, column, phase);
    ++k;
  }
  negRhs_ = devif_GetRhsIndexMP(circuit, instance->loadPartition, negNode_, phase);
  posRhs_ = devif_GetRhsIndexMP(circuit, instance->loadPartition, posNode_, phase);
  return OK;
}

// Evaluates the tree first and stamps afterwards, so a failed evaluation returns before it touches
// the matrix or the right-hand side. Without a tree, out is left as the caller had it.
int ResistanceExpression::evaluate(Circuit* circuit, DEVinstance* instance, double scale, double* out) {
  if (!tree_)
    return OK;
  // If simplification reports a message, the tree is not evaluated and the arrays keep these zeros
  // instead of the previous iterate's numbers.
  clearValues();
  std::int32_t stateCount = 0;
  YString message;
  // Simplifies the tree at the first evaluation only.
  CKTparamOptimiseExpression(tree_, circuit, &message, &stateCount, kOptimiseFlags, nullptr);
  int result;
  double v = 0;
  bool overflow = false;
  if (message.isEmpty()) {
    result = evaluateTreeGuarded(tree_, circuit, &v, values_.data(), derivatives_.data(), &overflow, nullptr);
    *out = v * scale;
  } else {
    result = ER_GENERAL;
    devif_Error(circuit, kEvaluationError, instance->name, message);
  }
  if (stateCount > 0)
    devif_Error(circuit, kEvaluationError, instance->name,
                "Cannot use state dependent functions to define this device. (For example 'ifr()' is state "
                "dependent)");
  if (result != OK)
    return result;

  // Kept without the scale factor; out holds the scaled value.
  lastValue_ = v;
  if (overflow) {
    // The counter belongs to the circuit, so it is raised atomically in case instances load
    // concurrently. An overflow is recorded as a convergence failure, but the load below still
    // takes place.
    std::atomic_ref<std::int32_t>(circuit->nonConvergedCount).fetch_add(1);
    devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
  }
  // Later evaluations overwrite derivatives_, so acValue() works from this copy taken at the
  // small-signal set-up.
  if (circuit->mode & initSmallSignal)
    std::copy(derivatives_.begin(), derivatives_.end(), savedDerivatives_.begin());
  if (posNode_ < 0 || negNode_ < 0)
    return OK;
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const Real80 weight = static_cast<Real80>(instance->multiplier) * static_cast<Real80>(scale);
  Real80 source = v;
  for (std::size_t i = 0; i < derivatives_.size() && 2 * i + 1 < matrixEntries_.size(); ++i) {
    // The full Newton form moves the linear part at the present iterate out of the source. For V*V
    // at V = 2 the value is 4 and the derivative 4, so source = 4 - 2*4 = -4, and 4*V - 4 gives
    // back 4. The incremental form solves for the change and keeps source = 4.
    if (!incremental)
      source -= static_cast<Real80>(values_[i]) * static_cast<Real80>(derivatives_[i]);
    const Real80 g = weight * static_cast<Real80>(derivatives_[i]);
    *matrixEntries_[2 * i] += g;
    *matrixEntries_[2 * i + 1] -= g;
  }
  // The current leaves the positive node and enters the negative one, so once moved to the
  // right-hand side it is subtracted in the first row and added in the second.
  circuit->rhs[posRhs_] -= weight * source;
  circuit->rhs[negRhs_] += weight * source;
  return OK;
}

// Adds the derivatives of the latest evaluation to the same entries as the Newton load, with no
// right-hand side part. The entries must be bound by now, as they are dereferenced unchecked.
void ResistanceExpression::acLoad(Circuit*, DEVinstance* instance, double scale) {
  if (!tree_)
    return;
  const Real80 weight = static_cast<Real80>(scale) * static_cast<Real80>(instance->multiplier);
  for (std::size_t i = 0; i < derivatives_.size() && 2 * i + 1 < matrixEntries_.size(); ++i) {
    const Real80 g = weight * static_cast<Real80>(derivatives_[i]);
    *matrixEntries_[2 * i] += g;
    *matrixEntries_[2 * i + 1] -= g;
  }
}

// Sums saved derivative times complex solution over the variables: derivatives 2 and 3 with
// solutions 1 and j give 2 + 3j at scale 1. The instance multiplier is not applied here, unlike in
// acLoad(). If no row list is returned the result is 0.
void ResistanceExpression::acValue(Circuit* circuit, std::complex<double>* out, double scale) {
  if (!tree_)
    return;
  const std::int32_t* rows = tree_->getRhsIndex(circuit);
  double re = 0, im = 0;
  for (std::int32_t i = 0; rows && i < tree_->numVars; ++i) {
    const Real80 g = static_cast<Real80>(scale) * static_cast<Real80>(savedDerivatives_[static_cast<std::size_t>(i)]);
    re = static_cast<double>(re + g * circuit->rhs[rows[i]]);
    im = static_cast<double>(im + g * circuit->rhsImag[rows[i]]);
  }
  *out = {re, im};
}

double ResistanceExpression::loadWeight() const {
  double cost = 0;
  if (tree_)
    estimateExpressionCost(*tree_, &cost);
  return cost;
}

// Zeroes the contents but keeps the lengths, and leaves savedDerivatives_ alone so that acValue()
// still has its set-up values.
void ResistanceExpression::clearValues() {
  std::fill(values_.begin(), values_.end(), 0.0);
  std::fill(derivatives_.begin(), derivatives_.end(), 0.0);
}
