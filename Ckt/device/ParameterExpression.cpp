// Expression-valued parameters of instances, models and nodes: their storage
// in the owners' lists, the hand-over of a value and the report of a failure.
#include "Ckt/device/ParameterExpression.h"

#include <algorithm>

#include "Ckt/CKTnode.h"
#include "Ckt/Circuit.h"
#include "Ckt/CktErrorList.h"
#include "Ckt/device/DEVinstance.h"
#include "Ckt/device/DEVmodel.h"
#include "Ckt/device/DeviceDatabaseInterface.h"
#include "Ckt/device/IFparamInfo.h"
#include "Ckt/device/IFparamValue.h"
#include "Ckt/device/ParamDispatch.h"
#include "Ckt/device/SPICEdev.h"

namespace {

// Keeps parameters given as expressions with the instance or model that owns them, then passes
// each evaluated value on to the device or node and reports expressions that fail. The store
// functions build an expression and put it in the owner's list, which is created on demand
// together with this release function. Later, assign and reportError use the stored owner pointers
// and parameter id to reach the right setter or to name the parameter in the message.
void releaseList(ExpressionParamList* list) { delete list; }

// Only the store functions come through here; the read accessors look at the pointer directly, so
// asking for a list never creates one.
ExpressionParamList* listOf(ExtOwned<ExpressionParamList>& owned) {
  if (!owned)
    owned.assign(new ExpressionParamList, releaseList);
  return owned.object;
}

// A null model, as node expressions have, ends the search before it is dereferenced. The instance
// lookup goes by the model's type, the model lookup by the model itself.
const IFparamInfo* findParamInfo(Circuit* circuit, const ParameterExpression& expression) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  const IFparamInfo* info = nullptr;
  if (!database || !expression.model)
    return nullptr;
  const bool found = expression.instance
                         ? database->instanceParamById(expression.paramId, expression.model->type, &info)
                         : database->modelParamById(expression.paramId, expression.model, &info);
  return found ? info : nullptr;
}

} // namespace

const IFparamInfo* CKTexpressionParamInfo(Circuit* circuit, const ParameterExpression& expression) {
  return findParamInfo(circuit, expression);
}

// The model must be set even for an instance expression, since its type selects the device. If
// there is no database, device or matching setter, the value is dropped and 0 is returned, just as
// for success.
int ParameterExpression::assign(Circuit* circuit, IFparamValue* value) {
  const SPICEdev* device = circuit->deviceDatabase ? circuit->deviceDatabase->deviceOrNull(model->type) : nullptr;
  if (instance)
    return device && device->DEVparam ? CKTsetInstanceParam(circuit, instance, paramId, value, vectorIndex) : 0;
  return device && device->DEVmodParam ? CKTsetModelParam(circuit, model, paramId, value, vectorIndex) : 0;
}

// An unknown parameter does not suppress the report; its keyword is merely left blank.
void ParameterExpression::reportError(Circuit* circuit, const YString& messages) {
  const IFparamInfo* info = findParamInfo(circuit, *this);
  const char* keyword = info ? info->keyword : "";
  if (instance)
    CKTwriteError(circuit, "Instance '%s', parameter '%s': Cannot evaluate expression '%s'\n%s", instance->name,
                  keyword, expressionText, messages);
  else
    CKTwriteError(circuit, "Model '%s', parameter '%s': Cannot evaluate expression '%s'\n%s",
                  model ? model->name : "", keyword, expressionText, messages);
}

// A value that is itself still an expression is not passed to the node, and the result is 0.
int NodeParameterExpression::assign(Circuit* circuit, IFparamValue* value) {
  return value->getKind() == IF_VALUE_EXPRESSION ? 0 : node->setParam(circuit, paramId, *value);
}

// The override is needed because a node expression has neither instance nor model, so the
// inherited report would name an empty model.
void NodeParameterExpression::reportError(Circuit* circuit, const YString& messages) {
  CKTwriteError(circuit, "Node '%s': Cannot evaluate node parameter expression '%s': %s", node->name, expressionText,
                messages);
}

void ExpressionParamList::put(const YRef<ParameterExpression>& expression) {
  // The older entry goes first, so the new one always lands at the end: putting id 3 into a list
  // of ids 3 and 5 leaves 5, 3. Different vector indexes of one id count as different parameters
  // and stay side by side.
  std::erase_if(entries_,
                [&](const YRef<ParameterExpression>& entry) { return entry->sameParameter(*expression); });
  entries_.push_back(expression);
}

// The instance's ext must exist, as it is dereferenced unchecked. The current model is recorded
// too and is part of the comparison that replaces an older entry.
void DEVstoreInstanceExpression(DEVinstance* instance, const char* text, int id, int index, std::int32_t flags) {
  listOf(instance->ext->expressionParams)
      ->put(YRef<ParameterExpression>::make(text, id, index, flags, instance->model, instance));
}

// The null instance is what marks the entry as a model parameter in assign and reportError.
void DEVstoreModelExpression(DEVmodel* model, const char* text, int id, int index, std::int32_t flags) {
  listOf(model->ext->expressionParams)
      ->put(YRef<ParameterExpression>::make(text, id, index, flags, model, nullptr));
}

const ExpressionParamList* DEVinstanceExpressions(const DEVinstance* instance) {
  return instance && instance->ext ? instance->ext->expressionParams.object : nullptr;
}

const ExpressionParamList* DEVmodelExpressions(const DEVmodel* model) {
  return model && model->ext ? model->ext->expressionParams.object : nullptr;
}
