// Evaluation of the expression-valued parameters of instances and models:
// parsing on first need, classification by dependency level, evaluation for
// a level range, and the hand-over of the values (or, for a parameter that
// takes a circuit-dependent expression, of the text) to the devices.
#include "kernel/expr/ParameterExpressionPasses.h"

#include <memory>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/device/SPICEdev.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/ScaledDrawForm.h"

// What the keys of a device parameter are built from, and the keys.
struct ParameterRandomKeys {
  // Everything the key texts depend on, gathered so that a later step can compare it with the last
  // build instead of building the strings again.
  struct Source {
    const DEVmodel* model = nullptr;
    const DEVinstance* instance = nullptr; // the instance the keys name; null: no device keys
    const char* instanceName = nullptr;
    const char* deviceTypeName = nullptr;
    std::int32_t paramId = 0;
    // -1 stands for a parameter that is not a vector element; 0 and up go into the key text.
    std::int32_t vectorIndex = -1;
    bool isInstance = false;
    const char* lot = nullptr;
    bool tolGiven = false;
    bool matchGiven = false;
    double tol = 0;
    double match = 0;
    // Memberwise comparison: the name and lot pointers are compared by address, not by their
    // characters.
    bool operator==(const Source&) const = default;
  };
  // Stays false until the first build, so a source that still has its default values is not taken
  // for a finished one.
  bool built = false;
  Source source;
  RandomKeyContext keys;
  ScaledDrawForm drawForm;
};

namespace {

// Type flags of a real instance parameter that takes a circuit-dependent
// expression as its text.
constexpr int kExpressionTextParam = 0x84;

// All messages joined, reported once against the owner; the expression is
// not evaluated again.
void reportErrors(Circuit* circuit, ParameterExpression& expression, const ExprMessageList& messages) {
  YString text;
  for (const YString& message : messages)
    text += message.view();
  expression.reportError(circuit, text);
  // Marks the expression finished so that later passes skip it and the same error is not reported
  // again.
  expression.done = true;
}

ParameterRandomKeys::Source keySource(Circuit* circuit, const ParameterExpression& expression) {
  ParameterRandomKeys::Source source;
  source.model = expression.model;
  source.paramId = expression.paramId;
  source.vectorIndex = expression.vectorIndex;
  source.isInstance = expression.instance != nullptr;
  const int type = expression.model ? expression.model->type : -1;
  // A model parameter has no instance of its own, so the first instance of the model lends its
  // name, lot and tolerances to the keys.
  const DEVinstance* instance =
      expression.instance ? expression.instance : (expression.model ? expression.model->instances : nullptr);
  const SPICEdev* device =
      type >= 0 && instance && circuit->deviceDatabase ? circuit->deviceDatabase->deviceOrNull(type) : nullptr;
  // Without a device or an instance the source keeps only its model and parameter identity; its
  // null instance tells keptKeys to build no device keys.
  if (!device)
    return source;
  source.instance = instance;
  source.instanceName = instance->name;
  source.deviceTypeName = device->name;
  if (const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr) {
    source.lot = rare->lot;
    source.tolGiven = rare->tolGiven != 0;
    source.matchGiven = rare->matchGiven != 0;
    source.tol = rare->tol;
    source.match = rare->match;
  }
  return source;
}

// The keys of a statistical pass, kept with the expression: a step builds
// neither them nor the variable names made from them again.
RandomKeyContext& keptKeys(Circuit* circuit, ParameterExpression& expression) {
  // Created on the first statistical pass, so expressions that are never evaluated statistically
  // carry no key storage.
  if (!expression.randomKeys)
    expression.randomKeys = std::make_shared<ParameterRandomKeys>();
  ParameterRandomKeys& kept = *expression.randomKeys;
  ParameterRandomKeys::Source source = keySource(circuit, expression);
  // The usual path of a repeated step: nothing the keys depend on has changed, so the strings are
  // reused.
  if (kept.built && kept.source == source)
    return kept.keys;
  // Starts from an empty context because CKTbuildParameterKeys writes the lot keys only when there
  // is a lot; old ones would otherwise survive a change.
  kept.keys = RandomKeyContext{};
  kept.keys.expressionId = static_cast<std::int32_t>(expression.id);
  if (source.instance)
    CKTbuildParameterKeys(circuit, expression, source.deviceTypeName, source.instance, source.isInstance, kept.keys);
  kept.source = source;
  kept.built = true;
  return kept.keys;
}

// Evaluates one expression and gives the result to its device. Returns false with messages filled
// from the parser on a failed evaluation, or with a refusal message when the device rejects the
// value.
bool evaluateAndAssign(Circuit* circuit, ParameterExpression& expression, ExprMessageList& messages,
                       MonteCarloContext* monteCarlo) {
  const bool storesNominal = monteCarlo && monteCarlo->nonStatistical && !monteCarlo->collectOnly;
  RandomKeyContext nominalKeys;
  nominalKeys.expressionId = static_cast<std::int32_t>(expression.id);
  // Plain and nominal passes use the local keys, which hold just the expression id. Drawing and
  // collecting passes use the kept ones.
  RandomKeyContext& keys = monteCarlo && !storesNominal ? keptKeys(circuit, expression) : nominalKeys;
  IFparamValue value;
  double result = 0;
  // A step that draws takes a one-draw tree from its kept form.
  const bool draws = monteCarlo && !monteCarlo->nonStatistical && !monteCarlo->collectOnly;
  INPparseTree* tree = expression.tree.get();
  bool evaluated = false;
  // randomKeys can be dereferenced here because draws implies that storesNominal is false, so
  // keptKeys has just created it.
  if (draws && readScaledDrawForm(tree, expression.randomKeys->drawForm)) {
    // The kept keys still hold the count of the previous step; evaluateParameterTree resets it
    // itself, but this path bypasses that function.
    keys.termCount = 0;
    DistributionScope scope{circuit, monteCarlo, &keys};
    evaluated = evaluateScaledDraw(expression.randomKeys->drawForm, tree, circuit, &result, scope) == 0;
  } else {
    evaluated = evaluateParameterTree(circuit, tree, &result, &keys, monteCarlo);
  }
  if (!evaluated) {
    expression.tree->parser.copyErrors(messages);
    return false;
  }
  value.setReal(result);
  // A collecting pass needs the evaluation but not its result, so the device keeps its present
  // value.
  if (monteCarlo && monteCarlo->collectOnly)
    return true;
  if (expression.assign(circuit, &value) != 0) {
    messages.emplace_back("The device refused the value");
    return false;
  }
  return true;
}

// A tree that reads node voltages or branch currents directly: handed to a
// parameter that takes such expressions as text; a message otherwise.
void handOverCircuitDependent(Circuit* circuit, ParameterExpression& expression, ExprMessageList& messages) {
  // Only instance parameters can take the text; for a model parameter info stays null and the
  // message below is added.
  const IFparamInfo* info = expression.instance ? expression.findParamInfo(circuit) : nullptr;
  // The mask drops the type bits above the low ten, so further flags on the parameter do not spoil
  // the comparison.
  if (info && (info->type & 0x3FF) == kExpressionTextParam) {
    IFparamValue value;
    value.setString(expression.expressionText);
    // The parse flags travel beside the string in the second payload word.
    value.payload.words[1] = static_cast<std::uint32_t>(expression.parseFlags);
    CKTsetInstanceParam(circuit, expression.instance, expression.paramId, &value, 0);
    expression.done = true;
    return;
  }
  messages.emplace_back("Circuit dependent variables (e.g. v(node)) are not allowed in instance or model parameters");
}

// True for a model parameter that is already given and is not a vector; one without parameter info
// counts as scalar.
bool isGivenScalarModelParam(Circuit* circuit, const ParameterExpression& expression) {
  if (expression.instance || !expression.model || !devif_IsModelParamGiven(circuit, expression.paramId, expression.model))
    return false;
  const IFparamInfo* info = expression.findParamInfo(circuit);
  return !(info && info->isVector());
}

template <class Visit>
void forEachModel(Circuit* circuit, Visit&& visit) {
  for (int type = 0; type < circuit->numDeviceTypes; ++type)
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      visit(model);
}

} // namespace

// Takes each unfinished expression through parsing, simplification and, if its level lies within
// lo to hi, evaluation. A failure is reported and makes the result false, but the remaining
// entries are still processed.
bool CKTevaluateExpressionList(Circuit* circuit, const ExpressionParamList* list, int lo, int hi,
                               MonteCarloContext* monteCarlo) {
  if (!list)
    return true;
  bool ok = true;
  // A copy: a device may store another expression while it takes a value.
  const auto entries = list->entries();
  for (const YRef<ParameterExpression>& entry : entries) {
    ParameterExpression& expression = *entry;
    if (expression.done)
      continue;
    ExprMessageList messages;
    INPparseTree* tree = expression.getTree(circuit, messages);
    // If the text was handed over the expression is done; otherwise a message was added, and the
    // check below reports it.
    if (tree && tree->numVars > 0) {
      handOverCircuitDependent(circuit, expression, messages);
      if (expression.done)
        continue;
    }
    if (!tree || !messages.empty()) {
      reportErrors(circuit, expression, messages);
      ok = false;
      continue;
    }
    // Level 0 means not yet classified. Simplification has to come first, since the range test
    // below depends on the level it sets.
    if (tree->level == 0 && !tree->simplifyForInstance(circuit, messages)) {
      // A scalar model parameter that is already given keeps its value: the expression is closed
      // without an error.
      if (isGivenScalarModelParam(circuit, expression)) {
        expression.done = true;
      } else {
        reportErrors(circuit, expression, messages);
        ok = false;
      }
      continue;
    }
    // With lo and hi both 1 only constants are evaluated; a level 2 expression stays open for a
    // later call with a wider range. Levels above 1 are not marked done after success, so each
    // pass computes them again.
    if (tree->level >= lo && tree->level <= hi) {
      ExprMessageList evaluationMessages;
      if (!evaluateAndAssign(circuit, expression, evaluationMessages, monteCarlo)) {
        // The job must not run on the value of an earlier pass.
        reportErrors(circuit, expression, evaluationMessages);
        ok = false;
      } else if (tree->level == 1) {
        expression.done = true; // a constant is applied once
      }
    }
  }
  return ok;
}

bool CKTevaluateInstanceExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo) {
  bool ok = true;
  // Skips the walk over all models and instances when no instance expression exists at all.
  if (!ExpressionParamList::anyExists(ExpressionOwner::Instance))
    return ok;
  forEachModel(circuit, [&](DEVmodel* model) {
    // The call stands before "&& ok" on purpose: the other way round, one failure would
    // short-circuit the evaluation of every later instance.
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      ok = CKTevaluateExpressionList(circuit, DEVinstanceExpressions(instance), lo, hi, monteCarlo) && ok;
  });
  return ok;
}

bool CKTevaluateModelExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo) {
  bool ok = true;
  if (!ExpressionParamList::anyExists(ExpressionOwner::Model))
    return ok;
  forEachModel(circuit, [&](DEVmodel* model) {
    ok = CKTevaluateExpressionList(circuit, DEVmodelExpressions(model), lo, hi, monteCarlo) && ok;
  });
  return ok;
}

bool CKTevaluateNodeExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo) {
  bool ok = true;
  if (!ExpressionParamList::anyExists(ExpressionOwner::Node))
    return ok;
  for (CKTnode* node = circuit->nodeList; node; node = node->next)
    ok = CKTevaluateExpressionList(circuit, node->rareFields().paramExpressions, lo, hi, monteCarlo) && ok;
  return ok;
}

// Builds the key texts from slash-separated parts. An instance parameter r of a device R1 whose
// type name is Res gets the deviceKey "Refdes:R1/Inst:Res" and, without tolerances, the paramKey
// "Refdes:R1/Inst:Res/DevParam:r".
void CKTbuildParameterKeys(Circuit* circuit, const ParameterExpression& expression, const char* deviceTypeName,
                           const DEVinstance* instance, bool isInstance, RandomKeyContext& keys) {
  const IFparamInfo* info = expression.findParamInfo(circuit);
  const std::string owner = std::string(isInstance ? "Inst" : "Model") + ":" + deviceTypeName;
  std::string param = std::string("DevParam:") + (info ? info->keyword : "");
  // Keeps the elements of a vector apart: element 2 of r becomes "DevParam:r/VectorIndex:2".
  if (expression.vectorIndex >= 0)
    param += "/VectorIndex:" + std::to_string(expression.vectorIndex);
  const std::string refdes = std::string("Refdes:") + instance->name;
  keys.deviceKey = refdes + "/" + owner;
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  // The lot keys leave out the instance name, so devices with the same lot, type and owner kind
  // get equal keys. Without a lot both are left as they were.
  if (rare && rare->lot) {
    const std::string lot = std::string("Lot:") + rare->lot + "/" + owner;
    keys.lotKey = lot;
    keys.lotParamKey = lot + "/" + param;
  }
  // Given tolerances go between the instance name and the owner, Tol before Match, so a changed
  // tolerance gives a different paramKey while deviceKey stays the same.
  std::string paramKey = refdes;
  if (rare && rare->tolGiven)
    paramKey += "/Tol:" + YString(rare->tol).str();
  if (rare && rare->matchGiven)
    paramKey += "/Match:" + YString(rare->match).str();
  keys.paramKey = paramKey + "/" + owner + "/" + param;
}
