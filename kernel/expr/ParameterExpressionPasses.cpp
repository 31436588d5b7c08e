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
  expression.done = true;
}

bool evaluateAndAssign(Circuit* circuit, ParameterExpression& expression, ExprMessageList& messages,
                       MonteCarloContext* monteCarlo) {
  RandomKeyContext keys;
  keys.expressionId = static_cast<std::int32_t>(expression.id);
  const int type = expression.model ? expression.model->type : -1;
  const DEVinstance* keyInstance =
      expression.instance ? expression.instance : (expression.model ? expression.model->instances : nullptr);
  const bool storesNominal = monteCarlo && monteCarlo->nonStatistical && !monteCarlo->collectOnly;
  if (type >= 0 && keyInstance && monteCarlo && !storesNominal && circuit->deviceDatabase)
    if (const SPICEdev* device = circuit->deviceDatabase->deviceOrNull(type))
      CKTbuildParameterKeys(circuit, expression, device->name, keyInstance, expression.instance != nullptr, keys);
  IFparamValue value;
  double result = 0;
  if (!evaluateParameterTree(circuit, expression.tree.get(), &result, &keys, monteCarlo)) {
    expression.tree->parser.copyErrors(messages);
    return false;
  }
  value.setReal(result);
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
  const IFparamInfo* info = expression.instance ? expression.findParamInfo(circuit) : nullptr;
  if (info && (info->type & 0x3FF) == kExpressionTextParam) {
    IFparamValue value;
    value.setString(expression.expressionText);
    value.payload.words[1] = static_cast<std::uint32_t>(expression.parseFlags);
    CKTsetInstanceParam(circuit, expression.instance, expression.paramId, &value, 0);
    expression.done = true;
    return;
  }
  messages.emplace_back("Circuit dependent variables (e.g. v(node)) are not allowed in instance or model parameters");
}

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
    if (tree->level == 0 && !tree->simplifyForInstance(circuit, messages)) {
      if (isGivenScalarModelParam(circuit, expression)) {
        expression.done = true;
      } else {
        reportErrors(circuit, expression, messages);
        ok = false;
      }
      continue;
    }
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
  if (!ExpressionParamList::anyExists(ExpressionOwner::Instance))
    return ok;
  forEachModel(circuit, [&](DEVmodel* model) {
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

void CKTbuildParameterKeys(Circuit* circuit, const ParameterExpression& expression, const char* deviceTypeName,
                           const DEVinstance* instance, bool isInstance, RandomKeyContext& keys) {
  const IFparamInfo* info = expression.findParamInfo(circuit);
  const std::string owner = std::string(isInstance ? "Inst" : "Model") + ":" + deviceTypeName;
  std::string param = std::string("DevParam:") + (info ? info->keyword : "");
  if (expression.vectorIndex >= 0)
    param += "/VectorIndex:" + std::to_string(expression.vectorIndex);
  const std::string refdes = std::string("Refdes:") + instance->name;
  keys.deviceKey = refdes + "/" + owner;
  const DEVinstanceRare* rare = instance->ext ? instance->ext->rare() : nullptr;
  if (rare && rare->lot) {
    const std::string lot = std::string("Lot:") + rare->lot + "/" + owner;
    keys.lotKey = lot;
    keys.lotParamKey = lot + "/" + param;
  }
  std::string paramKey = refdes;
  if (rare && rare->tolGiven)
    paramKey += "/Tol:" + YString(rare->tol).str();
  if (rare && rare->matchGiven)
    paramKey += "/Match:" + YString(rare->match).str();
  keys.paramKey = paramKey + "/" + owner + "/" + param;
}
