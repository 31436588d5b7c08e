// The per-circuit parameter table: one flat, case-blind name space of
// parameters, constants, node voltages and device quantities that expressions
// refer to by position.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/CktLocalData.h"
#include "kernel/Precision.h"
#include "kernel/expr/ParserState.h"
#include "kernel/expr/Variable.h"
#include "platform/support/YString.h"

class IFparseTree;
class MonteCarloContext;

// What a lookup tells name resolution about a variable.
struct ParamLookupResult {
  INPparseTree* tree = nullptr;
  double value = 0;
  YString name;
  std::int32_t index = -1;
  class VariableContext* context = nullptr;
  bool isVarying = false;
  bool isReferenced = false;
  Variable* variable = nullptr;
};

// A random variable that a distribution call named: what the name was built
// from, the name, and the variable's number among the random variables of
// `circuit` (null until numbered).
struct NamedRandomVariable {
  const char* distribution = nullptr;
  bool lot = false;
  bool keyGiven = false;
  std::int32_t keyNumber = 0;
  std::int32_t termCount = 0;
  YString name;
  const Circuit* circuit = nullptr;
  std::int32_t number = -1;
};

// Names the random draws of the statistical functions during one evaluation.
// The names built from the keys are kept with them for later evaluations;
// whoever changes the keys clears `named`.
struct RandomKeyContext {
  YString lotParamKey;
  YString lotKey;
  YString deviceKey;
  YString paramKey;
  std::int32_t termCount = 0;
  std::int32_t expressionId = 0;
  std::vector<NamedRandomVariable> named;
};

class VariableContext : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "VariableContext";
  explicit VariableContext(Circuit* circuit);
  ~VariableContext() override;

  // Appends a variable (the table owns it); its index is the old count.
  std::int32_t add(Variable* variable);
  // The variable of that name (case-blind) and its index, or null and -1.
  Variable* find(std::string_view name, std::int32_t* index = nullptr) const;
  Variable* at(std::int32_t index) const;
  std::int32_t count() const { return static_cast<std::int32_t>(variables_.size()); }

  // Resolution as name binding uses it: may create node-voltage and
  // device-quantity variables when allowed and a circuit is given.
  bool resolve(Circuit* circuit, std::string_view name, ParamLookupResult* out, bool allowCreation);
  bool lookup(std::string_view name, ParamLookupResult* out) { return resolve(nullptr, name, out, false); }
  // Fills the result for the variable at `index` (not `value` or `variable`).
  bool lookupByIndex(std::int32_t index, ParamLookupResult* out) const;

  // The parameters evaluated at every load, rebuilt after an addition.
  const std::vector<Variable*>& evalList();
  // Names that a lookup failed to find and that are still undefined.
  const std::unordered_set<std::string, NoCaseHash, NoCaseEqual>& unresolved() const { return unresolved_; }

  // Evaluates the parameters whose level lies in [lo, hi]; false when one
  // could not be classified or evaluated.
  bool evaluateRange(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo);

  // The derivative of parameter `name` with respect to a controlling
  // variable, written into `node`: a constant, or a reference to the
  // parameter's stored derivative.
  void derivativeNode(std::string_view name, const DerivativeVariable& variable, INPparseNode* node);

private:
  // Adds the node-voltage variable that `name` denotes, when it denotes one.
  // Returns the name under which it was added, empty when none.
  std::string createCircuitVariable(Circuit* circuit, std::string_view name);
  // The same for a device quantity "<instance>#<quantity>".
  std::string createReadbackVariable(Circuit* circuit, std::string_view name);

  std::vector<Variable*> variables_;
  std::vector<Variable*> evalList_;
  std::unordered_map<std::string, std::int32_t, NoCaseHash, NoCaseEqual> nameIndex_;
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> unresolved_;
  bool evalListStale_ = true;
};

// The circuit's table, created on first request.
VariableContext* CKTgetVariableContext(Circuit* circuit);

// Definitions. Every successful definition enters the name into the
// circuit's parameter name space.
int CKTdefineParameter(Circuit* circuit, IFparseTree* tree, const YString& name, const YString& expressionText,
                       const YString& lineRef, bool hidden, bool keepDistributions);
int CKTdefineImplicitParameter(Circuit* circuit, INPparseTree* tree, const YString& name,
                               const YString& expressionText, const YString& lineRef, bool markReferenced);
int CKTdefineParam(Circuit* circuit, const YString& name, double value);
void CKTdefineParamValue(Circuit* circuit, const YString& name, double value, bool global);
int CKTdefineConstant(Circuit* circuit, const char* name, double value);
void CKTdefineConstant(Circuit* circuit, const YString& name, double value);
void CKTdefineOptimiserParam(Circuit* circuit, const YString& name, double value);

// Values by name.
int CKTgetParamValue(Circuit* circuit, const char* name, double* out);
int CKTgetParamValueByName(Circuit* circuit, const char* name, double* out);
bool CKTgetPlainParamValue(Circuit* circuit, const char* name, double* out);
int devif_GetParamValue(Circuit* circuit, const char* name, double* out, bool constantOnly);
int CKTsetParamValue(Circuit* circuit, const char* name, double x);
int CKTmarkParamVarying(Circuit* circuit, const char* name);

// Lookup and resolution.
bool CKTresolveParam(Circuit* circuit, const YString& name, ParamLookupResult* out, bool allowCreation);
bool CKTlookupParamByIndex(Circuit* circuit, int index, ParamLookupResult* out);
int CKTlistParamLookups(Circuit* circuit, std::vector<ParamLookupResult>* out);
int CKTgetParamCount(Circuit* circuit);

// The evaluator's access for parameter references: the value (derivative 0)
// or a derivative of the variable at `index`; 0 for a null table or an index
// outside the table.
double CKTparamValue(const VariableContext* table, int index, int derivative);
Real80 CKTparamExtendedValue(const VariableContext* table, int index, int derivative);
Quad CKTparamQuadValue(const VariableContext* table, int index, int derivative);

// The derivative of a parameter with respect to the controlling variable of
// the expression being differentiated (node voltage or branch current), made
// in `node`. Returns 1.
int CKTparamDerivativeNode(Circuit* circuit, const YString& name, int variableKind, const DerivativeVariable* variable,
                           INPparseNode* node);

// Evaluation passes.
bool CKTevaluateParams(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo);
void CKTevaluateCircuitParams(Circuit* circuit);

// Listings. The values of every variable but the global constants, with
// `digits` significant digits (the caller passes option "numdgt"); the
// definitions of the expression parameters.
void CKTprintParamValues(Circuit* circuit, FILE* file, int digits);
void CKTprintParamDefinitions(Circuit* circuit, FILE* file);
void CKTlistParamNames(Circuit* circuit, std::vector<YString>* out);
void CKTlistUnresolvedParams(Circuit* circuit, std::vector<YString>* out);
void CKTcollectParams(Circuit* circuit, std::vector<Variable*>* out);
