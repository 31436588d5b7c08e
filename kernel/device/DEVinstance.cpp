// Generic construction and destruction of instance records and their side records.
#include "kernel/device/DEVinstance.h"

#include <cstdlib>
#include <new>

#include "kernel/InstanceLookup.h"
#include "kernel/device/AlignedRecord.h"

void DEVinstanceExt::invalidateLookup() const {
  if (circuit)
    CKTinvalidateInstanceLookup(circuit);
}

DEVinstanceExt::DEVinstanceExt(Circuit* owner, int numChargeStates) : circuit(owner) {
  if (numChargeStates > 0) {
    stateScratch = static_cast<std::int32_t*>(std::calloc(numChargeStates, sizeof(std::int32_t)));
    if (!stateScratch)
      throw std::bad_alloc();
  }
}

DEVinstanceExt::~DEVinstanceExt() {
  expressionParams.reset();
  std::free(stateScratch);
  records.reset();
  if (strictGiven)
    std::free(givenFlags);
  delete convFailRecord;
  invalidateLookup();
}

void DEVinstanceExt::allocateGivenFlags(std::size_t count) {
  auto* block = static_cast<std::uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!block)
    throw std::bad_alloc();
  if (strictGiven)
    std::free(givenFlags);
  givenFlags = block;
  strictGiven = 1;
}

// The side record's charge-state scratch is left to the instance's creator,
// which knows the device through the circuit's own database.
DEVinstance::DEVinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName)
    : model(owner), ext(new DEVinstanceExt(circuit)), name(instanceName) {}

DEVinstance::~DEVinstance() { delete ext; }

DEVinstance* DEVinstance::create(Circuit* circuit, DEVmodel* owner, const char* instanceName, std::size_t size) {
  return createAlignedRecord<DEVinstance>(size, circuit, owner, instanceName);
}

void DEVinstance::destroy(DEVinstance* instance) { destroyAlignedRecord(instance); }
