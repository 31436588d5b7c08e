// The model parameter copy: given values through the device's ask and set,
// expressions as expressions, then the device's set-up on the copy alone.
#include "kernel/CKTmodParam.h"

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/InstanceLookup.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"

namespace {

constexpr const char* kModule = "CKTmodParam";

bool isGiven(DeviceDatabaseInterface* database, DEVmodel* model, int id) {
  const int position = database->modelParamGivenIndex(id, model);
  return position >= 0 && model->ext && model->ext->givenFlags && model->ext->givenFlags[position];
}

// Unlinks a model from its instances and its list for the device's set-up
// of that model alone, and links it back however the set-up ends.
class DetachedForSetup {
public:
  explicit DetachedForSetup(DEVmodel* model) : model_(model), instances_(model->instances), next_(model->next) {
    model->instances = nullptr;
    model->next = nullptr;
  }
  ~DetachedForSetup() {
    model_->instances = instances_;
    model_->next = next_;
  }
  DetachedForSetup(const DetachedForSetup&) = delete;
  DetachedForSetup& operator=(const DetachedForSetup&) = delete;

private:
  DEVmodel* model_;
  DEVinstance* instances_;
  DEVmodel* next_;
};

} // namespace

int CKTcopyModelParams(Circuit* circuit, DEVmodel* destination, DEVmodel* source) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  if (destination->ext && source->ext)
    destination->ext->isProtected = source->ext->isProtected;

  int result = OK;
  const IFparamInfo* table = nullptr;
  int count = 0;
  database->modelParamTable(-1, source, &table, &count);
  for (int i = 0; i < count && table; ++i) {
    const IFparamInfo& p = table[i];
    if (!p.isSettable() || !isGiven(database, source, p.id))
      continue;
    bool copied = false;
    if (p.isAskable()) {
      IFparamValue value;
      copied = CKTaskModelParam(circuit, database, source, p.id, &value) == OK &&
               CKTsetModelParam(circuit, destination, p.id, &value, -1) == OK;
    }
    if (!copied) {
      CKTinternalError(circuit, kModule, __LINE__, "Parameter '%s' for model '%s' cannot be copied", p.keyword,
                       source->name ? source->name : "");
      result = E_PANIC;
    }
  }

  if (const ExpressionParamList* expressions = DEVmodelExpressions(source)) {
    // A copy of the entries: setting them on the destination must not see
    // the source list change, even when both are one model.
    const auto entries = expressions->entries();
    for (const YRef<ParameterExpression>& entry : entries) {
      if (entry->done)
        continue;
      IFparamValue value;
      value.setExpression(entry->expressionText);
      value.payload.words[1] = static_cast<std::uint32_t>(entry->parseFlags);
      CKTsetModelParam(circuit, destination, entry->paramId, &value, entry->vectorIndex);
    }
  }

  SPICEdev* device = database->deviceOrNull(destination->type);
  if (device && device->DEVsetup) {
    DetachedForSetup alone(destination);
    int stateCount = 0;
    device->DEVsetup(circuit->matrix, destination, circuit, &stateCount);
  }
  return result;
}
