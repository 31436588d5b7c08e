// Expression-valued parameters of instances, models and nodes: their storage
// in the owners' lists, the hand-over of a value and the report of a failure.
#include "kernel/device/ParameterExpression.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/SPICEdev.h"

namespace {

// Keeps parameters given as expressions in lists that belong to their instance or model, and
// carries evaluated values back to the device or node. A list comes into being with its first
// expression, and put keeps one entry per parameter in it. Afterwards assign passes a value on to
// the owner's setter, while describe and reportError turn the stored id back into a readable name.
// Constructing and destroying lists also moves a process-wide count per owner kind, which
// anyExists reads.
void releaseList(ExpressionParamList* list) { delete list; }

// The deleting function is handed over with the new list, so the owner holds both. Later calls
// return the same list.
ExpressionParamList* listOf(ExtOwned<ExpressionParamList>& owned, ExpressionOwner owner) {
  if (!owned)
    owned.assign(new ExpressionParamList(owner), releaseList);
  return owned.object;
}

} // namespace

const IFparamInfo* ParameterInfo::findParamInfo(Circuit* circuit) const {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  const IFparamInfo* info = nullptr;
  // Node expressions carry a null model, so this test must come before model->type is read.
  if (!database || !model)
    return nullptr;
  // Instance parameters are looked up by device type, but model parameters by the model itself.
  const bool found = instance ? database->instanceParamById(paramId, model->type, &info)
                              : database->modelParamById(paramId, model, &info);
  return found ? info : nullptr;
}

YString ParameterInfo::describe(Circuit* circuit) const {
  const IFparamInfo* info = findParamInfo(circuit);
  const std::string keyword = std::string(".") + (info ? info->keyword : "");
  std::string text;
  if (instance) {
    const bool isValue = info && CKTvalueParamId(circuit, model->type) == info->id;
    text = std::string(instance->name) + (isValue ? "" : keyword);
  } else {
    // A model with no instances, or with two or more, is shown under its own name.
    const bool oneInstance = model->instances && !model->instances->next;
    text = std::string(oneInstance ? model->instances->name : model->name) + keyword;
  }
  // The descriptor decides on the suffix, not the stored index: element 2 of a vector parameter
  // "v" on "X1" reads "X1.v[2]".
  if (info && info->isVector())
    text += "[" + std::to_string(vectorIndex) + "]";
  return YString(text);
}

double ParameterInfo::currentValue(Circuit* circuit) const {
  IFparamValue value;
  const int result = instance ? CKTaskInstance(circuit, instance, paramId, &value, nullptr)
                              : CKTaskModelParam(circuit, CKTdeviceDatabase(circuit), model, paramId, &value);
  if (result != 0)
    return 0;
  if (const RefArray<double>* vector = value.realVectorOrNull()) {
    // An index of -1 reads element 0, and an index at or past the end gives 0, as an empty vector
    // does.
    const std::size_t element = static_cast<std::size_t>(std::max(vectorIndex, 0));
    return element < vector->size() ? (*vector)[element] : 0;
  }
  if (value.getKind() == IF_VALUE_INTEGER)
    return value.integer();
  // Field asks fill the payload and leave the kind as it was.
  return value.payload.real;
}

// Reads model->type at once, so it needs a model; node expressions have none and override it.
int ParameterExpression::assign(Circuit* circuit, IFparamValue* value) {
  const SPICEdev* device = circuit->deviceDatabase ? circuit->deviceDatabase->deviceOrNull(model->type) : nullptr;
  // A type without the set operation ignores the value and still answers 0, so the caller sees no
  // refusal.
  if (instance)
    return device && device->DEVparam ? CKTsetInstanceParam(circuit, instance, paramId, value, vectorIndex) : 0;
  return device && device->DEVmodParam ? CKTsetModelParam(circuit, model, paramId, value, vectorIndex) : 0;
}

void ParameterExpression::reportError(Circuit* circuit, const YString& messages) {
  // An unknown id leaves the keyword empty, and the message is still written.
  const IFparamInfo* info = findParamInfo(circuit);
  const char* keyword = info ? info->keyword : "";
  if (instance)
    CKTwriteError(circuit, "Instance '%s', parameter '%s': Cannot evaluate expression '%s'\n%s", instance->name,
                  keyword, expressionText, messages);
  else
    CKTwriteError(circuit, "Model '%s', parameter '%s': Cannot evaluate expression '%s'\n%s",
                  model ? model->name : "", keyword, expressionText, messages);
}

YString NodeParameterExpression::describe(Circuit*) const {
  int count = 0;
  // Nodes have no device descriptor, so the keyword comes from the node table; an id not found
  // there gives the bare node name.
  const IFparamInfo* table = nodeParamTable(&count);
  for (int i = 0; i < count; ++i)
    if (table[i].id == paramId)
      return YString(std::string(node->name) + "." + table[i].keyword);
  return YString(node->name);
}

int NodeParameterExpression::assign(Circuit* circuit, IFparamValue* value) {
  // A value that is still an expression is not written to the node, and the answer is 0.
  return value->getKind() == IF_VALUE_EXPRESSION ? 0 : node->setParam(circuit, paramId, *value);
}

void NodeParameterExpression::reportError(Circuit* circuit, const YString& messages) {
  CKTwriteError(circuit, "Node '%s': Cannot evaluate node parameter expression '%s': %s", node->name, expressionText,
                messages);
}

namespace {

std::atomic<long>& listCount(ExpressionOwner owner) {
  // Indexed by the enumerator's value, Instance 0 to Node 2, so a fourth owner kind needs a larger
  // array. The counts are atomic because lists of different circuits may come and go on different
  // threads.
  static std::atomic<long> counts[3];
  return counts[static_cast<int>(owner)];
}

} // namespace

ExpressionParamList::ExpressionParamList(ExpressionOwner owner) : owner_(owner) { ++listCount(owner); }

ExpressionParamList::~ExpressionParamList() { --listCount(owner_); }

// Lists are counted, not entries: an empty list still makes this true.
bool ExpressionParamList::anyExists(ExpressionOwner owner) { return listCount(owner).load() > 0; }

void ExpressionParamList::put(const YRef<ParameterExpression>& expression) {
  // Replacing moves a parameter to the end: with entries a, b, putting a new a leaves b, a.
  std::erase_if(entries_,
                [&](const YRef<ParameterExpression>& entry) { return entry->sameParameter(*expression); });
  entries_.push_back(expression);
}

void DEVstoreInstanceExpression(DEVinstance* instance, const char* text, int id, int index, std::int32_t flags) {
  // The entry records the instance's model as it is at this moment, and sameParameter compares
  // that model too.
  listOf(instance->ext->ensureRare().expressionParams, ExpressionOwner::Instance)
      ->put(YRef<ParameterExpression>::make(text, id, index, flags, instance->model, instance));
}

void DEVstoreModelExpression(DEVmodel* model, const char* text, int id, int index, std::int32_t flags) {
  // The null instance is what marks the entry as a model parameter for describe, assign and
  // reportError.
  listOf(model->ext->expressionParams, ExpressionOwner::Model)
      ->put(YRef<ParameterExpression>::make(text, id, index, flags, model, nullptr));
}

const ExpressionParamList* DEVinstanceExpressions(const DEVinstance* instance) {
  // Uses rare() and tests for null, where storing uses ensureRare(), so a query copes with an
  // instance that has no rare part.
  const DEVinstanceRare* rare = instance && instance->ext ? instance->ext->rare() : nullptr;
  return rare ? rare->expressionParams.object : nullptr;
}

const ExpressionParamList* DEVmodelExpressions(const DEVmodel* model) {
  return model && model->ext ? model->ext->expressionParams.object : nullptr;
}
