// The device table: entries by type index, the name index, parameter lookups
// and the given-flag positions.
#include "kernel/device/DeviceTable.h"

#include "kernel/device/InstallerResult.h"
#include "kernel/device/ModelTypeRegistry.h"
#include "kernel/device/ModelTypeEntry.h"

namespace {

// Fills the name and id lookups of one parameter table. Each keeps the size it
// is given; the first entry of a name or id wins, so aliases that share an
// identifier resolve to the first of them.
template <class Names, class Ids>
void indexTable(const IFparamInfo* table, int count, Names& names, Ids& ids) {
  names.reserve(count + 10);
  ids.reserve(count + 10);
  for (int i = 0; i < count; ++i) {
    if (table[i].keyword)
      names.try_emplace(std::string_view(table[i].keyword), i);
    ids.try_emplace(table[i].id, i);
  }
}

// An entry's parameter indexes are built on its first lookup, not at install:
// a run looks up the parameters of the few device types its netlist uses, not
// of every one installed. An id index stays empty until then, and for good
// when its table is empty: such a table is not indexed at every lookup, as
// reserving room in an empty index costs a rehash. Callers hold the table's lock.
DeviceEntry* indexed(DeviceEntry* e) {
  if (!e || !e->device)
    return e;
  if (e->instanceIds.empty() && e->device->numInstanceParms > 0)
    indexTable(e->device->instanceParms, e->device->numInstanceParms, e->instanceNames, e->instanceIds);
  if (e->modelIds.empty() && e->device->numModelParms > 0)
    indexTable(e->device->modelParms, e->device->numModelParms, e->modelNames, e->modelIds);
  return e;
}

// Answers a parameter lookup from one of an entry's lookup tables.
template <class Map, class Key>
bool answerFrom(const Map& lookup, const Key& key, const IFparamInfo* table, const IFparamInfo** info) {
  if (!table)
    return false;
  auto it = lookup.find(key);
  if (it == lookup.end())
    return false;
  if (info)
    *info = &table[it->second];
  return true;
}

// Answers a parameter lookup with the index a device's own search gave; an
// index outside the table finds nothing.
bool answerAt(const IFparamInfo* table, int count, int index, const IFparamInfo** info) {
  if (!table || index < 0 || index >= count)
    return false;
  if (info)
    *info = &table[index];
  return true;
}

// A descriptor needs a name to be found by, and tables where it claims entries.
bool isUsableDescriptor(const SPICEdev* device) {
  return device && device->name && *device->name && (device->numInstanceParms <= 0 || device->instanceParms) &&
         (device->numModelParms <= 0 || device->modelParms);
}

} // namespace

DeviceEntry::DeviceEntry(SPICEdev* descriptor, int library) : device(descriptor), libraryId(library) {}

struct DeviceTable::State {
  // Entries are never moved, so descriptors and lookups stay put while in use.
  std::vector<std::unique_ptr<DeviceEntry>> entries;
  // Names of the occupied entries; rebuilt only after a change that is no
  // append, so lookups stay constant-time however many entries are free.
  NameIndex nameIndex;
  bool nameIndexStale = true;
  int nameIndexBuilds = 0;

  State() {
    entries.reserve(10);
    nameIndex.reserve(1001);
  }
};

DeviceTable::DeviceTable() = default;
DeviceTable::~DeviceTable() = default;

SPICEdev* DeviceTable::emptyDevice() {
  static SPICEdev* empty = new SPICEdev;
  return empty;
}

DeviceTable::State& DeviceTable::state() {
  if (!state_)
    state_ = std::make_unique<State>();
  return *state_;
}

DeviceEntry* DeviceTable::entry(int type) {
  State& s = state();
  if (type < 0 || type >= static_cast<int>(s.entries.size()))
    return nullptr;
  return s.entries[type].get();
}

void DeviceTable::clear() {
  std::unique_lock lock(mutex_);
  state_.reset();
  publishDescriptors();
}

void DeviceTable::publishDescriptors() {
  auto descriptors = std::make_unique<std::vector<SPICEdev*>>();
  if (state_) {
    descriptors->reserve(state_->entries.size());
    for (const auto& e : state_->entries)
      descriptors->push_back(e->device);
  }
  descriptors_.store(descriptors.get(), std::memory_order_release);
  publishedDescriptors_.push_back(std::move(descriptors));
}

int DeviceTable::nameIndexBuilds() {
  std::unique_lock lock(mutex_);
  return state().nameIndexBuilds;
}

int DeviceTable::deviceCount() {
  std::unique_lock lock(mutex_);
  return static_cast<int>(state().entries.size());
}

SPICEdev* DeviceTable::device(int type) {
  SPICEdev* d = deviceOrNull(type);
  return d ? d : emptyDevice();
}

SPICEdev* DeviceTable::deviceOrNull(int type) {
  const std::vector<SPICEdev*>* descriptors = descriptors_.load(std::memory_order_acquire);
  if (!descriptors || type < 0 || type >= static_cast<int>(descriptors->size()))
    return nullptr;
  return (*descriptors)[static_cast<std::size_t>(type)];
}

bool DeviceTable::isDevice(int type) {
  std::unique_lock lock(mutex_);
  return entry(type) != nullptr;
}

int DeviceTable::deviceInfo(int type, const BaseSPICEdev** info) {
  SPICEdev* d = deviceOrNull(type);
  if (info)
    *info = d;
  return d ? 0 : 4;
}

DeviceTable::NameIndex& DeviceTable::nameIndex() {
  State& s = state();
  if (s.nameIndexStale) {
    s.nameIndex.clear();
    for (int i = 0; i < static_cast<int>(s.entries.size()); ++i) {
      const SPICEdev* d = s.entries[i]->device;
      if (!s.entries[i]->free && d && d->name && *d->name)
        s.nameIndex.try_emplace(d->name, i);
    }
    s.nameIndexStale = false;
    ++s.nameIndexBuilds;
  }
  return s.nameIndex;
}

bool DeviceTable::nameTaken(const char* name) {
  return name && nameIndex().count(std::string_view(name)) != 0;
}

int DeviceTable::findDevice(const char* name) {
  if (!name || !*name)
    return -1;
  std::unique_lock lock(mutex_);
  const NameIndex& names = nameIndex();
  auto it = names.find(std::string_view(name));
  return it == names.end() ? -1 : it->second;
}

int DeviceTable::appendOrReuse(std::unique_ptr<DeviceEntry> newEntry, bool reuseFree) {
  State& s = state();
  if (reuseFree) {
    for (int i = 0; i < static_cast<int>(s.entries.size()); ++i) {
      if (s.entries[i]->free) {
        s.entries[i] = std::move(newEntry);
        s.nameIndexStale = true;
        publishDescriptors();
        return i;
      }
    }
  }
  // An appended entry joins a current index in place, so that installing n
  // devices costs n index insertions instead of n scans of the table.
  const int index = static_cast<int>(s.entries.size());
  if (!s.nameIndexStale)
    s.nameIndex.try_emplace(newEntry->device->name, index);
  s.entries.push_back(std::move(newEntry));
  publishDescriptors();
  return index;
}

int DeviceTable::addDevice(SPICEdev* device) {
  if (!isUsableDescriptor(device))
    return INSTALL_BAD_INTERFACE;
  auto newEntry = std::make_unique<DeviceEntry>(device, -1);
  std::unique_lock lock(mutex_);
  state();
  if (nameTaken(device->name))
    return INSTALL_NAME_USED;
  appendOrReuse(std::move(newEntry), false);
  return INSTALL_OK;
}

int DeviceTable::installDevice(SPICEdev* device, const ModelTypeEntry* types, ModelTypeRegistry* map,
                                     int libraryId, const char* suffix) {
  if (!isUsableDescriptor(device))
    return INSTALL_BAD_INTERFACE;
  auto newEntry = std::make_unique<DeviceEntry>(device, libraryId);
  std::unique_lock lock(mutex_);
  state();
  if (nameTaken(device->name))
    return INSTALL_NAME_USED;

  // Every name is offered, also after a failure; the last failure decides.
  int result = INSTALL_OK;
  for (const ModelTypeEntry* t = types; t; t = t->next) {
    DeviceMapRequest request;
    request.typeName = YString(std::string(t->typeName ? t->typeName : "") + (suffix ? suffix : ""));
    request.deviceName = device->name;
    request.level = t->level;
    request.terminalCount = device->terms;
    request.letter = static_cast<signed char>(t->letter);
    request.isNotDefaultVersion = t->notDefaultVersion != 0;
    request.version = t->version;
    request.paramDefault = t->paramDefault;
    request.isLetterDefault = t->letterDefault != 0;
    switch (map ? map->registerModelType(request) : MODELMAP_ADDED) {
    case MODELMAP_ADDED:
      break;
    case MODELMAP_KIND_CONFLICT:
      result = INSTALL_LETTER_REMAP;
      break;
    case MODELMAP_TOO_FEW_TERMINALS:
      result = INSTALL_REMAP_TERMINALS;
      break;
    case MODELMAP_TAKEN_KIND_TERMINALS:
      result = INSTALL_TYPE_NAME_UNUSABLE;
      break;
    default:
      result = INSTALL_UNEXPECTED_MAP_RESULT;
      break;
    }
  }
  if (result == INSTALL_OK)
    appendOrReuse(std::move(newEntry), true);
  return result;
}

void DeviceTable::freeLibraryDevices(int libraryId, ModelTypeRegistry* map) {
  std::unique_lock lock(mutex_);
  for (auto& e : state().entries) {
    if (e->free || e->libraryId != libraryId)
      continue;
    if (map && e->device && e->device->name)
      map->removeDeviceTypes(e->device->name);
    e = std::make_unique<DeviceEntry>(emptyDevice(), -1);
    e->free = true;
  }
  state().nameIndexStale = true;
  publishDescriptors();
}

void DeviceTable::freeDevicesIf(const std::function<bool(const SPICEdev*)>& belongs, ModelTypeRegistry* map) {
  std::unique_lock lock(mutex_);
  for (auto& e : state().entries) {
    if (e->free || !e->device || !belongs(e->device))
      continue;
    if (map && e->device->name)
      map->removeDeviceTypes(e->device->name);
    e = std::make_unique<DeviceEntry>(emptyDevice(), -1);
    e->free = true;
  }
  state().nameIndexStale = true;
  publishDescriptors();
}

bool DeviceTable::instanceParamById(int id, int type, const IFparamInfo** info) {
  std::unique_lock lock(mutex_);
  DeviceEntry* e = indexed(entry(type));
  return e && answerFrom(e->instanceIds, id, e->device->instanceParms, info);
}

bool DeviceTable::instanceParamByName(const char* name, int type, const IFparamInfo** info) {
  if (!name)
    return false;
  std::unique_lock lock(mutex_);
  DeviceEntry* e = indexed(entry(type));
  if (!e)
    return false;
  if (answerFrom(e->instanceNames, std::string_view(name), e->device->instanceParms, info))
    return true;
  for (const IFparamInfo& generic : kGenericInstanceParms) {
    if (sp_EqualNoCase(generic.keyword, name)) {
      if (info)
        *info = &generic;
      return true;
    }
  }
  return false;
}

bool DeviceTable::modelParamByName(const char* name, int type, const IFparamInfo** info) {
  if (!name)
    return false;
  std::unique_lock lock(mutex_);
  DeviceEntry* e = indexed(entry(type));
  return e && answerFrom(e->modelNames, std::string_view(name), e->device->modelParms, info);
}

const IFparamInfo* DeviceTable::modelTableFor(DEVmodel* model, int* count) {
  const IFparamInfo* table = nullptr;
  *count = 0;
  modelParamTable(-1, model, &table, count);
  return table;
}

bool DeviceTable::modelParamByNameFor(const char* name, DEVmodel* model, const IFparamInfo** info) {
  if (!name || !model)
    return false;
  SPICEdev* d = deviceOrNull(model->type);
  if (!d)
    return false;
  if (!d->DEVmodParamFindName)
    return modelParamByName(name, model->type, info);
  int index = -1;
  d->DEVmodParamFindName(model, name, &index);
  int count = 0;
  const IFparamInfo* table = modelTableFor(model, &count);
  return answerAt(table, count, index, info);
}

bool DeviceTable::modelParamById(int id, DEVmodel* model, const IFparamInfo** info) {
  if (!model)
    return false;
  SPICEdev* d = deviceOrNull(model->type);
  if (!d)
    return false;
  if (d->DEVmodParamFindId && d->DEVmodParamTable) {
    int index = -1;
    d->DEVmodParamFindId(model, id, &index, d);
    int count = 0;
    const IFparamInfo* table = modelTableFor(model, &count);
    return answerAt(table, count, index, info);
  }
  std::unique_lock lock(mutex_);
  DeviceEntry* e = indexed(entry(model->type));
  return e && answerFrom(e->modelIds, id, e->device->modelParms, info);
}

int DeviceTable::modelParamTable(int type, DEVmodel* model, const IFparamInfo** table, int* count) {
  if (type == -1 && model)
    type = model->type;
  SPICEdev* d = deviceOrNull(type);
  const IFparamInfo* t = nullptr;
  int n = 0;
  if (d) {
    if (model && d->DEVmodParamTable) {
      d->DEVmodParamTable(model, &t, &n, d);
    } else {
      t = d->modelParms;
      n = d->numModelParms;
    }
  }
  if (table)
    *table = t;
  if (count)
    *count = n;
  return 0;
}

int DeviceTable::modelParamGivenIndex(int id, const DEVmodel* model) {
  if (!model)
    return -1;
  DEVmodel* m = const_cast<DEVmodel*>(model);
  const IFparamInfo* p = nullptr;
  if (!modelParamById(id, m, &p))
    return -1;
  int count = 0;
  const IFparamInfo* table = modelTableFor(m, &count);
  if (!table || p < table || p >= table + count)
    return -1;
  return IFgivenPosition(table, static_cast<int>(p - table));
}

int DeviceTable::instanceParamGivenIndex(int id, int type) {
  const IFparamInfo* p = nullptr;
  if (!instanceParamById(id, type, &p))
    return -1;
  const SPICEdev* d = deviceOrNull(type);
  return IFgivenPosition(d->instanceParms, static_cast<int>(p - d->instanceParms));
}

int DeviceTable::modelGivenLayout(const DEVmodel* model, int* first, int* count) {
  *first = -1;
  *count = 0;
  if (!model || !isDevice(model->type))
    return 0;
  const IFparamInfo* table = modelTableFor(const_cast<DEVmodel*>(model), count);
  if (table && *count > 0 && table[0].givenOffset > 0)
    *first = table[0].givenOffset;
  return 0;
}

int DeviceTable::instanceGivenLayout(int type, int* first, int* count) {
  *first = -1;
  *count = 0;
  const SPICEdev* d = deviceOrNull(type);
  if (!d)
    return 0;
  *count = d->numInstanceParms;
  if (d->instanceParms && d->numInstanceParms > 0 && d->instanceParms[0].givenOffset > 0)
    *first = d->instanceParms[0].givenOffset;
  return 0;
}
