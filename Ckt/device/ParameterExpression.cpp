// Storage of expression-valued parameters in the instance and model side records.
#include "Ckt/device/ParameterExpression.h"

#include <algorithm>

#include "Ckt/device/DEVinstance.h"
#include "Ckt/device/DEVmodel.h"

namespace {

void releaseList(ExpressionParamList* list) { delete list; }

ExpressionParamList* listOf(ExtOwned<ExpressionParamList>& owned) {
  if (!owned)
    owned.assign(new ExpressionParamList, releaseList);
  return owned.object;
}

} // namespace

void ExpressionParamList::put(const YRef<ParameterExpression>& expression) {
  std::erase_if(entries_,
                [&](const YRef<ParameterExpression>& entry) { return entry->sameParameter(*expression); });
  entries_.push_back(expression);
}

void DEVstoreInstanceExpression(DEVinstance* instance, const char* text, int id, int index, std::int32_t flags) {
  listOf(instance->ext->expressionParams)
      ->put(YRef<ParameterExpression>::make(text, id, index, flags, instance->model, instance));
}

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
