// Parameters defined by ".param" lines and by tree building: a name is
// defined once; a swept parameter takes a redefinition's value and an
// optimiser parameter ignores it.
#include <memory>

#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/expr/ProvisionalConstant.h"
#include "kernel/ConvOptionDecoding.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/ParameterVariable.h"
#include "kernel/expr/VariableContext.h"

namespace {

int circuitPrecision(const Circuit* circuit) {
  int precision = PrecisionDouble;
  CKTdecodeConvOption(circuit->optionBlock->conv, nullptr, &precision, nullptr);
  return precision;
}

} // namespace

int CKTdefineParameter(Circuit* circuit, IFparseTree* tree, const YString& name, const YString& expressionText,
                       const YString& lineRef, bool hidden, bool keepDistributions) {
  std::unique_ptr<IFparseTree> owned(tree);
  auto* parseTree = dynamic_cast<INPparseTree*>(tree);
  VariableContext* table = CKTgetVariableContext(circuit);
  if (Variable* existing = table->find(name.view())) {
    if (existing->isVarying()) {
      markProvisionalConstantKnown(existing);
      // The tree's names are bound by its simplification; one that cannot be
      // simplified leaves the swept value as it is.
      ExprMessageList messages;
      double value = 0;
      if (parseTree && parseTree->root && (parseTree->level != 0 || parseTree->simplify(circuit, messages, false, false)) &&
          parseTree->evaluateValue(circuit, &value, nullptr) == 0)
        existing->setValue(value);
      return 0;
    }
    if (!existing->isOptimiserParam())
      return E_EXISTS;
    // The netlist's own definition of an optimiser parameter yields to the trial value.
    markProvisionalConstantKnown(existing);
    return 0;
  }
  if (!parseTree)
    return E_BADPARAMEXPR;
  if (parseTree->numVars == 0) {
    ExprMessageList messages;
    double value = 0;
    const bool number = parseTree->root && parseTree->root->isConstant();
    if (parseTree->simplify(circuit, messages, keepDistributions, true) && messages.empty() &&
        parseTree->level == 1 && parseTree->evaluateValue(circuit, &value, nullptr) == 0) {
      auto* constant = new ConstVariable(name, value, ConstPlain, hidden);
      if (!number)
        constant->definition = expressionText;
      table->add(constant);
      CKTaddToNameSpace(circuit, name, NameSpaceParameter);
      return 0;
    }
  }
  owned.release();
  table->add(new ParameterVariable(name, hidden, parseTree, expressionText, lineRef, circuitPrecision(circuit)));
  CKTaddToNameSpace(circuit, name, NameSpaceParameter);
  return 0;
}

int CKTdefineImplicitParameter(Circuit* circuit, INPparseTree* tree, const YString& name,
                               const YString& expressionText, const YString& lineRef, bool markReferenced) {
  std::unique_ptr<INPparseTree> owned(tree);
  VariableContext* table = CKTgetVariableContext(circuit);
  if (table->find(name.view()))
    return E_EXISTS;
  auto* variable = new ParameterVariable(name, false, owned.release(), expressionText, lineRef,
                                         circuitPrecision(circuit));
  if (markReferenced)
    variable->setReferenced();
  table->add(variable);
  CKTaddToNameSpace(circuit, name, NameSpaceParameter);
  return 0;
}
