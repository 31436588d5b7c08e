// Which device database serves a circuit, the process-wide database's
// registration, and the destruction of a circuit's model lists.
#include "kernel/device/DeviceDatabaseInterface.h"

#include <atomic>

#include "kernel/Circuit.h"

namespace {

// Constant-initialised, so a registration from any static initialiser finds it ready.
std::atomic<DeviceDatabaseInterface*> processDatabase{nullptr};

} // namespace

DeviceDatabaseInterface* CKTprocessDeviceDatabase() { return processDatabase.load(std::memory_order_acquire); }

void CKTsetProcessDeviceDatabase(DeviceDatabaseInterface* database) {
  processDatabase.store(database, std::memory_order_release);
}

DeviceDatabaseInterface* CKTdeviceDatabase(Circuit* circuit) {
  return circuit && circuit->deviceDatabase ? circuit->deviceDatabase : CKTprocessDeviceDatabase();
}

void CKTdestroyModels(Circuit* circuit, DEVmodel** head) {
  DeviceDatabaseInterface* database = CKTdeviceDatabase(circuit);
  DEVmodel* model = *head;
  while (model) {
    DEVmodel* nextModel = model->next;
    SPICEdev* d = database->device(model->type);
    DEVinstance* inst = model->instances;
    while (inst) {
      DEVinstance* nextInst = inst->next;
      if (d->DEVfreeInstance)
        d->DEVfreeInstance(circuit, inst);
      else
        DEVinstance::destroy(inst);
      inst = nextInst;
    }
    if (d->DEVfreeModel)
      d->DEVfreeModel(circuit, model);
    else
      DEVmodel::destroy(model);
    model = nextModel;
  }
  *head = nullptr;
}
