// The process-wide slot table of per-circuit data objects and the walks over a
// circuit's objects (phases, reset, delete).
#include "kernel/CktLocalData.h"

#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/Circuit.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/YString.h"

namespace {

struct SlotTable {
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> indexByName;
};

struct Registry {
  std::mutex mutex;
  std::unique_ptr<SlotTable> table;
};

// The number of names given slots; constant-initialised, so that the lookup's
// fast path reads it without a guarded static.
std::atomic<int> nameCount{0};

Registry& registry() {
  static Registry r;
  return r;
}

struct Registration {
  const char* name;
  CktLocalDataFactory factory;
  int* slot;
};

std::vector<Registration>& registrations() {
  static std::vector<Registration> list;
  return list;
}

void deleteIndexTable(void*) { CKTdeleteLocalDataIndex(); }

AutoFunc deleteIndexTableAtExit("Exit", deleteIndexTable, "deleteIndexTable");

void createRegisteredTypes(Circuit* circuit) {
  for (const Registration& reg : registrations())
    CKTgetLocalDataObject(circuit, reg.name, reg.factory, reg.slot);
}

} // namespace

void CKTdeleteLocalDataIndex() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.table.reset();
}

bool CktLocalData::onJobPhase(Circuit*, JOB*, int, MessageHandler*) { return true; }

void CktLocalData::prepareThreads(Circuit*) {}

namespace {

// The slot's first assignment and the object's creation, under the lock; kept
// out of line so that the look-up of an existing object stays a few loads.
[[gnu::noinline]] CktLocalData* createLocalDataObject(Circuit* circuit, const char* name, CktLocalDataFactory factory,
                                                      int* slot) {
  std::atomic_ref<int> slotRef(*slot);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  int index = slotRef.load(std::memory_order_relaxed);
  if (index == -1) {
    if (!r.table)
      r.table = std::make_unique<SlotTable>();
    // Slots are never reused: after the table is dropped at "Exit", a name
    // asked for again gets a fresh slot, not one another name already holds.
    auto [it, inserted] = r.table->indexByName.try_emplace(name, nameCount.load());
    if (inserted)
      nameCount.fetch_add(1);
    index = it->second;
    slotRef.store(index, std::memory_order_release);
  }
  if (!circuit)
    return nullptr;

  YVector<CktLocalData*>& objects = circuit->localData;
  std::size_t wanted = static_cast<std::size_t>(nameCount.load());
  if (wanted < static_cast<std::size_t>(index) + 1)
    wanted = static_cast<std::size_t>(index) + 1;
  if (objects.size() < wanted)
    objects.resize(wanted);
  if (!objects[index]) {
    CktLocalData* object = factory(circuit);
    objects[index] = object;
    object->prepareThreads(circuit);
    object->name = name;
  }
  return objects[index];
}

} // namespace

CktLocalData* CKTgetLocalDataObject(Circuit* circuit, const char* name, CktLocalDataFactory factory, int* slot) {
  assert(name && factory && slot);
  // The slot variable is written once under the lock and read here without it.
  const int known = std::atomic_ref<int>(*slot).load(std::memory_order_acquire);
  if (known != -1 && circuit) {
    const YVector<CktLocalData*>& objects = circuit->localData;
    if (objects.size() >= static_cast<std::size_t>(nameCount.load()) && static_cast<std::size_t>(known) < objects.size())
      if (CktLocalData* object = objects[known])
        return object;
  }
  return createLocalDataObject(circuit, name, factory, slot);
}

CktLocalData* CKTexistingLocalDataObject(Circuit* circuit, int slot) {
  if (!circuit || slot < 0 || static_cast<std::size_t>(slot) >= circuit->localData.size())
    return nullptr;
  return circuit->localData[slot];
}

CktLocalData* devif_GetLocalDataObject(Circuit* circuit, const char* name, CktLocalDataFactory factory, int* slot) {
  return CKTgetLocalDataObject(circuit, name, factory, slot);
}

bool runLocalDataPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) {
  createRegisteredTypes(circuit);
  YVector<CktLocalData*>& objects = circuit->localData;
  for (std::size_t i = objects.size(); i-- > 0;)
    if (objects[i] && !objects[i]->onJobPhase(circuit, job, phase, handler))
      return false;
  return true;
}

void CKTresetLocalData(Circuit* circuit) {
  createRegisteredTypes(circuit);
  YVector<CktLocalData*>& objects = circuit->localData;
  for (std::size_t i = objects.size(); i-- > 0;)
    if (objects[i])
      objects[i]->reset();
}

void CKTdeleteLocalData(Circuit* circuit) {
  YVector<CktLocalData*>& objects = circuit->localData;
  for (std::size_t i = objects.size(); i-- > 0;) {
    delete objects[i];
    objects[i] = nullptr;
  }
}

LocalDataRegistration::LocalDataRegistration(const char* name, CktLocalDataFactory factory, int* slot) {
  std::vector<Registration>& list = registrations();
  for (const Registration& reg : list)
    if (std::string(reg.name) == name)
      return;
  list.insert(list.begin(), Registration{name, factory, slot});
}
