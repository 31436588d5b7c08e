// Parameter values by name and by position: the getters and setters of the
// front end, sweeps and devices, and the evaluator's access by index.
#include <cassert>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/VariableContext.h"

// Reads, changes and lists parameters through the circuit's variable table, found by name or by
// position. A null name is looked up as the empty name. Return conventions differ: most calls by
// name return 0 for success and E_NOTFOUND otherwise, while the devif_ getter returns 1 for
// success. The listing calls append to the caller's vector without clearing it.
int CKTgetParamValue(Circuit* circuit, const char* name, double* out) {
  const Variable* variable = CKTgetVariableContext(circuit)->find(name ? name : "");
  if (!variable) {
    *out = 0.0;
    return E_NOTFOUND;
  }
  *out = variable->getValue(0);
  return 0;
}

int CKTgetParamValueByName(Circuit* circuit, const char* name, double* out) {
  return CKTgetParamValue(circuit, name, out);
}

bool CKTgetPlainParamValue(Circuit* circuit, const char* name, double* out) {
  const Variable* variable = CKTgetVariableContext(circuit)->find(name ? name : "");
  // A constant that was marked varying is refused as well, and on refusal the caller's output
  // keeps its old contents.
  if (!variable || !variable->isConstant() || variable->isVarying())
    return false;
  *out = variable->getValue(0);
  return true;
}

// Translates both getters to 1 for found and 0 for not found. After a 0 the output is untouched if
// constantOnly was set, but holds 0.0 otherwise.
int devif_GetParamValue(Circuit* circuit, const char* name, double* out, bool constantOnly) {
  if (constantOnly)
    return CKTgetPlainParamValue(circuit, name, out) ? 1 : 0;
  return CKTgetParamValue(circuit, name, out) == 0 ? 1 : 0;
}

int CKTsetParamValue(Circuit* circuit, const char* name, double x) {
  Variable* variable = CKTgetVariableContext(circuit)->find(name ? name : "");
  if (!variable)
    return E_NOTFOUND;
  // For a parameter defined by an expression this also turns its tree into the constant, so the
  // expression does not come back at the next evaluation.
  variable->setValue(x);
  return 0;
}

int CKTmarkParamVarying(Circuit* circuit, const char* name) {
  Variable* variable = CKTgetVariableContext(circuit)->find(name ? name : "");
  if (!variable)
    return E_NOTFOUND;
  variable->setVarying();
  return 0;
}

bool CKTresolveParam(Circuit* circuit, const YString& name, ParamLookupResult* out, bool allowCreation) {
  return CKTgetVariableContext(circuit)->resolve(circuit, name.view(), out, allowCreation);
}

bool CKTlookupParamByIndex(Circuit* circuit, int index, ParamLookupResult* out) {
  return CKTgetVariableContext(circuit)->lookupByIndex(index, out);
}

int CKTlistParamLookups(Circuit* circuit, std::vector<ParamLookupResult>* out) {
  const VariableContext* table = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; i < table->count(); ++i) {
    // A fresh result is appended for each index whatever the lookup returns, so with an initially
    // empty vector entry i belongs to table index i.
    ParamLookupResult result;
    table->lookupByIndex(i, &result);
    out->push_back(result);
  }
  return 1;
}

int CKTgetParamCount(Circuit* circuit) { return CKTgetVariableContext(circuit)->count(); }

// Derivative 0 asks for the value itself and higher numbers for the derivatives. A null table or a
// null entry reads as 0.
double CKTparamValue(const VariableContext* table, int index, int derivative) {
  const Variable* variable = table ? table->at(index) : nullptr;
  return variable ? variable->getValue(derivative) : 0.0;
}

Real80 CKTparamExtendedValue(const VariableContext* table, int index, int derivative) {
  const Variable* variable = table ? table->at(index) : nullptr;
  return variable ? variable->getExtendedValue(derivative) : 0.0L;
}

Quad CKTparamQuadValue(const VariableContext* table, int index, int derivative) {
  const Variable* variable = table ? table->at(index) : nullptr;
  return variable ? variable->getQuadValue(derivative) : Quad(0);
}

void CKTlistParamNames(Circuit* circuit, std::vector<YString>* out) {
  const VariableContext* table = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; i < table->count(); ++i)
    out->push_back(table->at(i)->getName());
}

void CKTlistUnresolvedParams(Circuit* circuit, std::vector<YString>* out) {
  for (const std::string& name : CKTgetVariableContext(circuit)->unresolved())
    out->push_back(YString(name));
}

void CKTcollectParams(Circuit* circuit, std::vector<Variable*>* out) {
  const VariableContext* table = CKTgetVariableContext(circuit);
  // The table's own pointers are handed out, not copies, so a change made through one is seen by
  // every user of the table.
  for (std::int32_t i = 0; i < table->count(); ++i)
    out->push_back(table->at(i));
}
