// Constants that sweeps, the front end and the optimiser define by name; a
// name that exists already is never redefined.
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/VariableContext.h"

namespace {

// Adds a constant unless the name exists; true when added.
bool defineConstantOnce(Circuit* circuit, const YString& name, double value, ConstKind kind) {
  VariableContext* table = CKTgetVariableContext(circuit);
  if (table->find(name.view()))
    return false;
  table->add(new ConstVariable(name, value, kind));
  CKTaddToNameSpace(circuit, name, NameSpaceParameter);
  return true;
}

} // namespace

int CKTdefineParam(Circuit* circuit, const YString& name, double value) {
  return defineConstantOnce(circuit, name, value, ConstSwept) ? 0 : E_EXISTS;
}

void CKTdefineParamValue(Circuit* circuit, const YString& name, double value, bool global) {
  defineConstantOnce(circuit, name, value, global ? ConstGlobal : ConstPlain);
}

int CKTdefineConstant(Circuit* circuit, const char* name, double value) {
  defineConstantOnce(circuit, YString(name), value, ConstPlain);
  return 0;
}

void CKTdefineConstant(Circuit* circuit, const YString& name, double value) {
  defineConstantOnce(circuit, name, value, ConstPlain);
}

void CKTdefineOptimiserParam(Circuit* circuit, const YString& name, double value) {
  defineConstantOnce(circuit, name, value, ConstOptimiser);
}
