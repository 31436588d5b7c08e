// The per-circuit parameter table: adding and finding variables, the
// predefined constants, and lookups by name and by index.
#include "kernel/expr/VariableContext.h"

#include <array>
#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ProvisionalConstant.h"
#include "kernel/expr/ParameterVariable.h"

namespace {

struct PredefinedConstant {
  const char* name;
  double value;
};

// Entered from the last row to the first, so PLANCK gets index 0 and PI 6.
constexpr std::array<PredefinedConstant, 7> predefinedConstants{{
    {"PI", 3.141592653589793},
    {"E", 2.718281828459045},
    {"TRUE", 1.0},
    {"FALSE", 0.0},
    {"ECHARGE", 1.6021918e-19},
    {"BOLTZ", 1.3806226e-23},
    {"PLANCK", 6.626069311e-34},
}};

} // namespace

// Both limits are set before anything is added: 1001 buckets at up to 5 names each take about 5000
// names before a rehash. The constants go in first and hold indices 0 to 6, so the next variable
// added gets 7.
VariableContext::VariableContext(Circuit*) : nameIndex_(1001), unresolved_(101) {
  variables_.reserve(20);
  evalList_.reserve(20);
  nameIndex_.max_load_factor(5);
  for (auto it = predefinedConstants.rbegin(); it != predefinedConstants.rend(); ++it)
    add(new ConstVariable(it->name, it->value, ConstGlobal));
}

VariableContext::~VariableContext() {
  for (auto it = variables_.rbegin(); it != variables_.rend(); ++it)
    delete *it;
}

// Entries are appended, so an index handed out keeps meaning the same variable. The name map keeps
// its first entry: with X at 7, adding another x at 8 leaves lookups by name at 7, and the new one
// is reached by index.
std::int32_t VariableContext::add(Variable* variable) {
  assert(variable);
  const auto index = static_cast<std::int32_t>(variables_.size());
  variables_.push_back(variable);
  evalListStale_ = true;
  nameIndex_.emplace(variable->name.str(), index);
  unresolved_.erase(variable->name.str());
  return index;
}

Variable* VariableContext::find(std::string_view name, std::int32_t* index) const {
  const auto it = nameIndex_.find(name);
  if (index)
    *index = it == nameIndex_.end() ? -1 : it->second;
  return it == nameIndex_.end() ? nullptr : variables_[it->second];
}

Variable* VariableContext::at(std::int32_t index) const {
  if (index < 0 || index >= count())
    return nullptr;
  return variables_[index];
}

bool VariableContext::lookupByIndex(std::int32_t index, ParamLookupResult* out) const {
  const Variable* variable = at(index);
  if (!variable)
    return false;
  out->tree = variable->getTree();
  out->index = index;
  out->context = const_cast<VariableContext*>(this);
  out->isVarying = variable->isVarying();
  out->name = variable->getName();
  out->isReferenced = variable->isReferenced();
  return true;
}

// The list is rebuilt lazily: add raises the stale flag, and the next call here filters the whole
// table again in index order. The reference returned is to the member itself, so a later rebuild
// changes what the caller holds.
const std::vector<Variable*>& VariableContext::evalList() {
  if (evalListStale_) {
    evalList_.clear();
    for (Variable* variable : variables_)
      if (variable->isEvaluatedPerLoad())
        evalList_.push_back(variable);
    evalListStale_ = false;
  }
  return evalList_;
}

VariableContext* CKTgetVariableContext(Circuit* circuit) { return CKTlocalData<VariableContext>(circuit); }

bool VariableContext::resolve(Circuit* circuit, std::string_view name, ParamLookupResult* out, bool allowCreation) {
  std::int32_t index = -1;
  Variable* variable = find(name, &index);
  if (!variable && allowCreation && circuit) {
    // The variable may be entered under another name than the one asked for, so the second search
    // uses the name returned.
    const std::string created = createCircuitVariable(circuit, name);
    if (!created.empty())
      variable = find(created, &index);
  }
  if (!variable) {
    // On failure the index is 0, which is also a valid position, so a miss shows in the return
    // value and the null context. The name stays in the unresolved set until add defines it.
    out->tree = nullptr;
    out->index = 0;
    out->context = nullptr;
    out->isVarying = false;
    unresolved_.emplace(name);
    return false;
  }
  // A constant fills the value and leaves the tree as the caller passed it; other variables fill
  // the tree, which may be null, and leave the value.
  if (variable->isConstant())
    out->value = variable->getValue(0);
  else
    out->tree = variable->getTree();
  // An optimiser parameter that some expression reads is one the circuit knows.
  markProvisionalConstantKnown(variable);
  out->index = index;
  out->context = this;
  out->isVarying = variable->isVarying();
  out->name = variable->getName();
  out->variable = variable;
  return true;
}

bool VariableContext::evaluateRange(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo) {
  bool ok = true;
  for (Variable* variable : variables_) {
    // Only parameters have trees; the cheap test spares the cast for the rest.
    if (!variable->getTree())
      continue;
    auto* parameter = dynamic_cast<ParameterVariable*>(variable);
    if (!parameter || !parameter->tree)
      continue;
    INPparseTree* tree = parameter->tree;
    // Level 0 marks a tree not classified yet, so simplification has to come before the range test
    // below.
    if (tree->level == 0) {
      ExprMessageList messages;
      if (!tree->simplifyForInstance(circuit, messages)) {
        YString joined;
        for (const YString& message : messages)
          joined += message.view();
        CKTwriteError(circuit, "Error in parameter expression '%s' (Line ref: %s)\n%s", parameter->expressionText,
                      parameter->lineRef, joined);
        ok = false;
        continue;
      }
      // A varying parameter is raised to level 3 unless it is at 4 or above: one classified as 1
      // is then skipped by a pass over [1, 2] and evaluated by one over [3, 3].
      if (parameter->isVarying() && tree->level < 4)
        tree->level = 3;
    }
    // A parameter that fails to evaluate fails the pass; the others are
    // still evaluated.
    if (tree->level >= lo && tree->level <= hi && !parameter->evaluateAndStore(circuit, monteCarlo))
      ok = false;
  }
  return ok;
}

bool CKTevaluateParams(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo) {
  return CKTgetVariableContext(circuit)->evaluateRange(circuit, lo, hi, monteCarlo);
}

// Walks the filtered list instead of the whole table and passes on the circuit's current precision
// mode.
void CKTevaluateCircuitParams(Circuit* circuit) {
  for (Variable* variable : CKTgetVariableContext(circuit)->evalList())
    variable->evaluateInto(circuit, circuit->precisionMode);
}
