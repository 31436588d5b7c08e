// The parameter set dispatch between callers and the device's own operations.
#include "kernel/device/ParamDispatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktLocalData.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/VariableContext.h"

namespace {

int typeOf(const DEVinstance* instance) { return instance->model ? instance->model->type : -1; }

std::int32_t auxiliaryWord(const IFparamValue* value) { return static_cast<std::int32_t>(value->payload.words[1]); }

// The numeric payload of a value: an integer converted, otherwise the real.
double scalarOf(const IFparamValue* value) {
  return value->kind == IF_VALUE_INTEGER ? value->payload.integer : value->payload.real;
}

// The position of an instance parameter's given flag (-1 for none), looked up
// in the database unless it is the one identifier known already.
struct GivenPositions {
  DeviceDatabaseInterface* database;
  int type;
  int knownId = -1;
  int knownPosition = -1;
  int operator()(int id) const {
    return id == knownId && id >= 0 ? knownPosition : database->instanceParamGivenIndex(id, type);
  }
};

// Marks the given flag of an instance parameter and tells whether the device
// may be called: a parameter without a flag is refused by a strict instance.
bool markInstanceGiven(const GivenPositions& positions, DEVinstance* instance, int id) {
  const int position = positions(id);
  DEVinstanceExt* ext = instance->ext;
  if (position < 0)
    return !(ext && ext->strictGiven);
  if (ext && ext->givenFlags)
    ext->givenFlags[position] = 1;
  return true;
}

// The device field an identifier names: inside the record and after the
// generic header, which no parameter may overwrite.
double* deviceField(DEVinstance* instance, int id, int recordSize) {
  double* field = IFfieldAddress(instance, id, recordSize);
  return field && reinterpret_cast<char*>(field) >= reinterpret_cast<char*>(instance + 1) ? field : nullptr;
}

bool canHoldExpression(const IFparamInfo* info, int index) {
  return info->isReal() || ((info->isRealVector() || info->isStringVector()) && index >= 0);
}

int callDevParam(Circuit* circuit, const GivenPositions& positions, SPICEdev* device, DEVinstance* instance, int id,
                 IFparamValue* value, int index) {
  if (!markInstanceGiven(positions, instance, id))
    return E_BADPARM;
  IFparamValue selection;
  if (index >= 0)
    selection.setInteger(index);
  return device->DEVparam(circuit, id, value, instance, index >= 0 ? &selection : nullptr);
}

// One settable device field of an instance table with its default and the
// position of its given flag (-1 for none).
struct DefaultField {
  std::int32_t offset;
  std::int32_t givenPosition;
  double value;
};

// The default fields of a device's instance table in table order. Only device
// fields: identifiers of 10000 and above, and fields in the generic header or
// beyond the record, name none.
std::vector<DefaultField> defaultFieldsOf(DeviceDatabaseInterface* database, const SPICEdev* device, int type) {
  std::vector<DefaultField> fields;
  const auto headerEnd = static_cast<std::int32_t>(sizeof(DEVinstance));
  for (int i = 0; i < device->numInstanceParms; ++i) {
    const IFparamInfo& p = device->instanceParms[i];
    if (!p.isSettable() || p.id < headerEnd || p.id >= PARAM_ID_FIELD_LIMIT ||
        p.id + static_cast<std::int32_t>(sizeof(double)) > device->instSize)
      continue;
    double value = 0.0;
    if (p.isReal())
      value = p.defaultValue.real;
    else if (p.isFlag() || p.isInteger())
      value = p.defaultValue.integer;
    fields.push_back(DefaultField{p.id, database->instanceParamGivenIndex(p.id, type), value});
  }
  return fields;
}

// The default fields above per device type of a circuit, gathered once: the
// temperature pass sets the defaults of every instance at every sweep point.
class InstanceDefaultFields : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "InstanceDefaultFields";
  explicit InstanceDefaultFields(Circuit*) {}
  void reset() override {
    std::lock_guard lock(mutex_);
    byType_.clear();
  }

  // The fields of the type's present descriptor; shared, so that a pass on
  // another thread may replace the entry meanwhile.
  std::shared_ptr<const std::vector<DefaultField>> fields(DeviceDatabaseInterface* database, const SPICEdev* device,
                                                          int type) {
    std::lock_guard lock(mutex_);
    if (static_cast<std::size_t>(type) >= byType_.size())
      byType_.resize(static_cast<std::size_t>(type) + 1);
    Entry& entry = byType_[static_cast<std::size_t>(type)];
    if (entry.device != device) {
      entry.fields = std::make_shared<const std::vector<DefaultField>>(defaultFieldsOf(database, device, type));
      entry.device = device;
    }
    return entry.fields;
  }

private:
  struct Entry {
    const SPICEdev* device = nullptr;
    std::shared_ptr<const std::vector<DefaultField>> fields;
  };
  std::mutex mutex_;
  std::vector<Entry> byType_;
};

// A count per device type of the parameter writes through this layer, and
// their total. The counts are atomics sized once for the circuit's device
// table, so writers and readers on any thread go without a lock; a type
// beyond the table is counted in the total alone.
class ParamChangeCounts : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "ParamChangeCounts";
  explicit ParamChangeCounts(Circuit* circuit)
      : size_(static_cast<std::size_t>(std::max(circuit->numDeviceTypes, 0))),
        counts_(std::make_unique<std::atomic<std::uint64_t>[]>(size_)) {}

  void note(int type) {
    if (type < 0)
      return;
    if (static_cast<std::size_t>(type) < size_)
      counts_[static_cast<std::size_t>(type)].fetch_add(1, std::memory_order_acq_rel);
    total_.fetch_add(1, std::memory_order_acq_rel);
  }
  std::uint64_t count(int type) const {
    if (type >= 0 && static_cast<std::size_t>(type) < size_)
      return counts_[static_cast<std::size_t>(type)].load(std::memory_order_acquire);
    return total_.load(std::memory_order_acquire);
  }

private:
  std::size_t size_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;
  std::atomic<std::uint64_t> total_{0};
};

void noteParamChange(Circuit* circuit, int type) {
  if (ParamChangeCounts* counts = circuit ? CKTlocalData<ParamChangeCounts>(circuit) : nullptr)
    counts->note(type);
}

} // namespace

std::uint64_t CKTparamChangeCount(Circuit* circuit, int type) {
  const ParamChangeCounts* counts = circuit ? CKTlocalData<ParamChangeCounts>(circuit) : nullptr;
  return counts ? counts->count(type) : 0;
}

namespace {

int setInstanceParam(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, int index,
                     const GivenPositions& positions) {
  DeviceDatabaseInterface* database = positions.database;
  const int type = positions.type;
  SPICEdev* device = database->deviceOrNull(type);
  noteParamChange(circuit, type);

  // An expression that only names a constant parameter is that constant.
  IFparamValue folded;
  double constant = 0.0;
  if (value->kind == IF_VALUE_EXPRESSION && id != PARAM_ID_LOT && circuit && value->payload.text &&
      CKTgetPlainParamValue(circuit, value->payload.text, &constant)) {
    folded.setReal(constant);
    value = &folded;
  }

  if (value->kind == IF_VALUE_EXPRESSION && id != PARAM_ID_LOT) {
    const int target = id == PARAM_ID_VALUE ? CKTvalueParamId(circuit, type) : id;
    const IFparamInfo* info = nullptr;
    if (target >= 0 && database->instanceParamById(target, type, &info) && info && canHoldExpression(info, index)) {
      DEVstoreInstanceExpression(instance, value->payload.text, target, index, auxiliaryWord(value));
      return OK;
    }
    id = target >= 0 ? target : id;
  }

  if (device && device->DEVparam) {
    const int result = callDevParam(circuit, positions, device, instance, id, value, index);
    if (result != E_BADPARM)
      return result;
  }

  DEVinstanceExt* ext = instance->ext;
  const int valueId = CKTvalueParamId(circuit, type);
  const bool hasValueParam = valueId >= 0;
  const bool generic = id == PARAM_ID_TOL || id == PARAM_ID_MATCH || id == PARAM_ID_LOT;
  if (generic && value->kind == IF_VALUE_EXPRESSION) {
    CKTwriteError(circuit,
                  "Instance '%s': Expressions cannot be used for 'tol', 'match' or 'lot' parameters.\n"
                  "Instead you should use an expression for the device value containing distribution\n"
                  "functions such as UNIF or GAUSS",
                  instance->name);
    return E_BADPARM;
  }
  if (id == PARAM_ID_TOL && hasValueParam && ext) {
    DEVinstanceRare& rare = ext->ensureRare();
    rare.tol = scalarOf(value);
    rare.tolGiven = 1;
    return OK;
  }
  if (id == PARAM_ID_MATCH && hasValueParam && ext) {
    DEVinstanceRare& rare = ext->ensureRare();
    rare.match = scalarOf(value);
    rare.matchGiven = 1;
    return OK;
  }
  if (id == PARAM_ID_LOT && ext) {
    const char* text = value->kind == IF_VALUE_STRING ? value->payload.text : nullptr;
    if (text && circuit)
      CKTinternNameOut(circuit, &ext->ensureRare().lot, text);
    else if (ext->rare())
      ext->ensureRare().lot = nullptr;
    return OK;
  }
  if (id == PARAM_ID_VALUE) {
    id = valueId;
    if (id < 0)
      return E_BADPARM;
  }
  if (!device || !device->DEVparam)
    return E_BADPARM;
  if (!markInstanceGiven(positions, instance, id))
    return E_BADPARM;
  return device->DEVparam(circuit, id, value, instance, nullptr);
}

// The given-flag position of a descriptor of the device's own table, as the
// look-up by its identifier gives it (the first entry of an identifier answers
// for it), or kUnknownPosition for a descriptor outside the table.
constexpr int kUnknownPosition = -2;
int positionInTable(const SPICEdev* device, const IFparamInfo& descriptor) {
  if (!device || !device->instanceParms || device->numInstanceParms <= 0)
    return kUnknownPosition;
  const IFparamInfo* table = device->instanceParms;
  const IFparamInfo* end = table + device->numInstanceParms;
  if (std::less<>{}(&descriptor, table) || !std::less<>{}(&descriptor, end))
    return kUnknownPosition;
  const IFparamInfo* first =
      std::find_if(table, &descriptor, [&](const IFparamInfo& p) { return p.id == descriptor.id; });
  return IFgivenPosition(table, static_cast<int>(first - table));
}

} // namespace

int CKTsetInstanceParam(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, int index) {
  return setInstanceParam(circuit, instance, id, value, index, GivenPositions{CKTdeviceDatabase(circuit), typeOf(instance)});
}

int CKTsetFoundInstanceParam(Circuit* circuit, DEVinstance* instance, const IFparamInfo& descriptor,
                             IFparamValue* value, int index) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  const int type = typeOf(instance);
  GivenPositions positions{database, type};
  const int position = positionInTable(database->deviceOrNull(type), descriptor);
  if (position != kUnknownPosition) {
    positions.knownId = descriptor.id;
    positions.knownPosition = position;
  }
  return setInstanceParam(circuit, instance, descriptor.id, value, index, positions);
}

InstanceParamTarget CKTinstanceParamTarget(Circuit* circuit, DEVinstance* instance, int id) {
  return InstanceParamTarget{instance, id, CKTdeviceDatabase(circuit)->instanceParamGivenIndex(id, typeOf(instance))};
}

int CKTsetInstanceParamReal(Circuit* circuit, const InstanceParamTarget& target, double value) {
  IFparamValue v;
  v.setReal(value);
  const GivenPositions positions{CKTdeviceDatabase(circuit), typeOf(target.instance), target.id, target.givenPosition};
  return setInstanceParam(circuit, target.instance, target.id, &v, -1, positions);
}

int devif_SetInstanceParam(Circuit* circuit, const char* name, DEVinstance* instance, IFparamValue* value,
                           int index) {
  const IFparamInfo* info = nullptr;
  if (!instance || !value)
    return E_BADPARM;
  if (!CKTdeviceDatabase(circuit)->instanceParamByName(name, typeOf(instance), &info) || !info || !info->isSettable())
    return E_BADPARM;
  // An expression stands for one element of a real vector, never the whole.
  if (value->kind == IF_VALUE_EXPRESSION && info->isRealVector() && index < 0)
    return E_BADPARM_TYPE;
  IFparamValue converted;
  if (!CKTconvertToParamType(*info, *value, &converted))
    return E_BADPARM_TYPE;
  return CKTsetInstanceParam(circuit, instance, info->id, &converted, index);
}

bool CKTconvertToParamType(const IFparamInfo& info, const IFparamValue& value, IFparamValue* converted) {
  *converted = value;
  // An expression is kept for later evaluation, not converted to a number now.
  if (value.kind == IF_VALUE_EXPRESSION && (info.isReal() || info.isRealVector() || info.isStringVector()))
    return true;
  if (info.isReal()) {
    if (value.kind != IF_VALUE_REAL)
      converted->setReal(value.kind == IF_VALUE_INTEGER ? value.payload.integer : 0.0);
  } else if (info.isInteger()) {
    if (value.kind != IF_VALUE_INTEGER)
      converted->setInteger(value.kind == IF_VALUE_REAL ? static_cast<int>(value.payload.real) : 0);
  } else if (info.isString()) {
    converted->setString(value.kind == IF_VALUE_STRING && value.payload.text ? value.payload.text : "");
  } else if (info.isRealVector() && value.kind != IF_VALUE_REALVEC) {
    return false;
  }
  return true;
}

int devif_AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out) {
  return CKTaskInstance(circuit, instance, id, out, nullptr);
}

int CKTsetModelParam(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, int index) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  SPICEdev* device = database->deviceOrNull(model->type);
  if (!device || !device->DEVmodParam)
    return E_UNSUPP;
  noteParamChange(circuit, model->type);
  if (value->kind == IF_VALUE_EXPRESSION) {
    DEVstoreModelExpression(model, value->payload.text, id, index, auxiliaryWord(value));
    return OK;
  }
  const int position = database->modelParamGivenIndex(id, model);
  if (position < 0)
    return E_BADPARM;
  if (model->ext && model->ext->givenFlags)
    model->ext->givenFlags[position] = 1;
  IFparamValue selection;
  selection.setInteger(index);
  return device->DEVmodParam(circuit, id, value, model, &selection);
}

bool devif_IsModelParamGiven(Circuit* circuit, int id, DEVmodel* model) {
  const int position = CKTdeviceDatabase(circuit)->modelParamGivenIndex(id, model);
  return position >= 0 && model->ext && model->ext->givenFlags && model->ext->givenFlags[position];
}

int devif_SetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance) {
  if (!instance || !value)
    return E_BADPARM;
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  double* field = deviceField(instance, id, database->device(typeOf(instance))->instSize);
  if (!field)
    return E_BADPARM;
  std::memcpy(field, &value->payload.words[0], sizeof(double));
  noteParamChange(circuit, typeOf(instance));
  const int position = database->instanceParamGivenIndex(id, typeOf(instance));
  if (position >= 0 && instance->ext && instance->ext->givenFlags)
    instance->ext->givenFlags[position] = 1;
  return OK;
}

int devif_GetInstanceField(Circuit* circuit, int id, IFparamValue* out, DEVinstance* instance) {
  if (!instance || !out)
    return E_BADPARM;
  const double* field = IFfieldAddress(instance, id, CKTdeviceDatabase(circuit)->device(typeOf(instance))->instSize);
  if (!field)
    return E_BADPARM;
  std::memcpy(&out->payload.words[0], field, sizeof(double));
  return OK;
}

int devif_TestInstanceParamGiven(Circuit* circuit, int id, bool* given, DEVinstance* instance, bool mark) {
  *given = false;
  if (!instance)
    return E_BADPARM;
  const int position = CKTdeviceDatabase(circuit)->instanceParamGivenIndex(id, typeOf(instance));
  DEVinstanceExt* ext = instance->ext;
  if (position < 0)
    return ext && ext->strictGiven ? E_BADPARM : OK;
  if (!ext || !ext->givenFlags)
    return OK;
  *given = ext->givenFlags[position] != 0;
  if (!*given && mark)
    ext->givenFlags[position] = 1;
  return OK;
}

int devif_DefaultInstanceFields(Circuit* circuit, DEVinstance* instance) {
  if (!instance)
    return OK;
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  const int type = typeOf(instance);
  const SPICEdev* device = database->deviceOrNull(type);
  if (!device || !device->instanceParms)
    return OK;
  const std::uint8_t* given = instance->ext ? instance->ext->givenFlags : nullptr;
  InstanceDefaultFields* cache = CKTlocalData<InstanceDefaultFields>(circuit);
  const std::shared_ptr<const std::vector<DefaultField>> fields =
      cache ? cache->fields(database, device, type)
            : std::make_shared<const std::vector<DefaultField>>(defaultFieldsOf(database, device, type));
  for (const DefaultField& field : *fields)
    if (field.givenPosition < 0 || !given || !given[field.givenPosition])
      std::memcpy(reinterpret_cast<char*>(instance) + field.offset, &field.value, sizeof field.value);
  return OK;
}
