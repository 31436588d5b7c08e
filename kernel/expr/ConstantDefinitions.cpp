// Constants that sweeps, the front end and the optimiser define by name; a
// name that exists already is never redefined.
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ProvisionalConstant.h"
#include "kernel/expr/VariableContext.h"

namespace {

// Adds a constant unless the name exists; true when added.
bool defineConstantOnce(Circuit* circuit, const YString& name, double value, ConstKind kind) {
  VariableContext* table = CKTgetVariableContext(circuit);
  // Returning before anything is added keeps the first definition's value and kind.
  if (table->find(name.view()))
    return false;
  // These two kinds need the known flag that markProvisionalConstantKnown sets and
  // CKTparamUnknownToCircuit reads; an ordinary constant has no such state.
  if (kind == ConstSwept || kind == ConstOptimiser)
    table->add(new ProvisionalConstant(name, value, kind));
  else
    table->add(new ConstVariable(name, value, kind));
  CKTaddToNameSpace(circuit, name, NameSpaceParameter);
  return true;
}

} // namespace

// Of the defining functions here, only this one tells the caller that the name already existed.
int CKTdefineParam(Circuit* circuit, const YString& name, double value) {
  return defineConstantOnce(circuit, name, value, ConstSwept) ? 0 : E_EXISTS;
}

void CKTdefineParamValue(Circuit* circuit, const YString& name, double value, bool global) {
  defineConstantOnce(circuit, name, value, global ? ConstGlobal : ConstPlain);
}

int CKTdefineConstant(Circuit* circuit, const char* name, double value) {
  defineConstantOnce(circuit, YString(name), value, ConstPlain);
  // Success is returned even if the name existed and the new value was dropped.
  return 0;
}

void CKTdefineConstant(Circuit* circuit, const YString& name, double value) {
  defineConstantOnce(circuit, name, value, ConstPlain);
}

void CKTdefineOptimiserParam(Circuit* circuit, const YString& name, double value) {
  defineConstantOnce(circuit, name, value, ConstOptimiser);
}

void markProvisionalConstantKnown(Variable* variable) {
  // The cast gives null for a null pointer or another kind of variable, and the call then does
  // nothing.
  if (auto* constant = dynamic_cast<ProvisionalConstant*>(variable))
    constant->known = true;
}

bool CKTparamUnknownToCircuit(Circuit* circuit, const YString& name) {
  const auto* constant = dynamic_cast<const ProvisionalConstant*>(CKTgetVariableContext(circuit)->find(name.view()));
  // False also for a name that does not exist and for constants that are not provisional.
  return constant && !constant->known;
}
