// The shared test circuit.
#include "testsupport/CircuitWithDevices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CKTnode.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "platform/support/AlignedMemory.h"

namespace {

// Frees the old block and puts a zeroed one in the same field, passed by reference, so the circuit
// keeps ownership. A row count of 0 or below still gets one cell.
template <class T>
T* replacedStorage(T*& storage, int rows) {
  sp_Free16(storage);
  storage = nullptr;
  storage = static_cast<T*>(allocAlignedZeroed(sizeof(T) * static_cast<std::size_t>(std::max(rows, 1))));
  return storage;
}

} // namespace

CircuitWithDevices::CircuitWithDevices(std::initializer_list<SPICEdev*> devices, const char* title) {
  for (SPICEdev* device : devices)
    EXPECT_EQ(ownTable_.addDevice(device), 0) << (device && device->name ? device->name : "a device");
  EXPECT_EQ(CKTcreateCircuit(&circuit_, &ownTable_, YString(title), nullptr, 0), 0);
}

CircuitWithDevices::CircuitWithDevices(DeviceDatabaseInterface* database, const char* title, int nodeCountHint) {
  EXPECT_EQ(CKTcreateCircuit(&circuit_, database, YString(title), nullptr, nodeCountHint), 0);
}

// This body runs before the members are destroyed, so ownTable_ still exists while the circuit
// built over it is deleted.
CircuitWithDevices::~CircuitWithDevices() { CKTdeleteCircuit(circuit_); }

int CircuitWithDevices::node(const char* name) {
  CKTnode* found = nullptr;
  CKTfindOrCreateNode(circuit_, name, nullptr, &found, NodeVisible);
  return found->number;
}

int CircuitWithDevices::nodeOfKind(const char* name, int kind) {
  CKTnode* found = nullptr;
  CKTfindOrCreateNodeOfKind(circuit_, name, nullptr, kind, &found, NodeVisible);
  return found->number;
}

DEVmodel* CircuitWithDevices::appendModel(int type, const char* name, bool parked) {
  const SPICEdev* device = circuit_->deviceDatabase->device(type);
  // A descriptor with a smaller modelSize, such as 0, still gets room for the whole DEVmodel base.
  const std::size_t size = std::max<std::size_t>(device->modelSize, sizeof(DEVmodel));
  DEVmodel* model = DEVmodel::create(circuit_, type, CKTinternName(circuit_, name), size);
  DEVmodel** link = parked ? &circuit_->parkedModelLists[type] : &circuit_->modelLists[type];
  // Stops at the null link that ends the list; for an empty list that is the head itself, so the
  // first model needs no special case.
  while (*link)
    link = &(*link)->next;
  *link = model;
  // The model lists have just changed, so what was worked out from them before no longer holds.
  circuit_->activeDeviceTypes->invalidate();
  return model;
}

DEVinstance* CircuitWithDevices::appendInstance(DEVmodel* model, const char* name) {
  DEVinstance* instance = nullptr;
  EXPECT_EQ(CKTcreateInstance(circuit_, model, &instance, name, false), 0) << name;
  if (!instance)
    return nullptr;
  // CKTcreateInstance puts it first.
  model->instances = instance->next;
  // With A, B in the list, creation gives C, A, B; the head moves back to A and C goes after B. If
  // C still pointed to A, the list would become a ring.
  instance->next = nullptr;
  DEVinstance** link = &model->instances;
  while (*link)
    link = &(*link)->next;
  *link = instance;
  return instance;
}

// Calling this again discards the old values and leaves earlier copies of these pointers dangling.
void CircuitWithDevices::allocateVectors(int rows) {
  circuit_->rhs = replacedStorage(circuit_->rhsStorage, rows);
  circuit_->solution = replacedStorage(circuit_->solutionStorage, rows);
  circuit_->rhsImag = replacedStorage(circuit_->rhsImagStorage, rows);
  circuit_->rhsQuad = replacedStorage(circuit_->rhsQuadStorage, rows);
  circuit_->solutionQuad = replacedStorage(circuit_->solutionQuadStorage, rows);
}
