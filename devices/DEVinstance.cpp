// Generic construction and destruction of instance records and their side records.
#include "devices/DEVinstance.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "devices/AlignedRecord.h"
#include "devices/DEVmodel.h"
#include "devices/DeviceDatabase.h"

namespace {
// Builds and tears down instance records, each of which owns one DEVinstanceExt holding its
// scratch memory, given flags and side records. The extension's destructor ends by calling the
// process-wide invalidator kept here, with the circuit it was built for.
std::atomic<InstanceLookupInvalidator> lookupInvalidator{nullptr};
} // namespace

void DEVsetInstanceLookupInvalidator(InstanceLookupInvalidator invalidator) { lookupInvalidator = invalidator; }

void DEVinstanceExt::invalidateLookup() const {
  // The pointer is loaded once, so the test and the call use the same function even if another
  // thread replaces it in between.
  if (circuit)
    if (InstanceLookupInvalidator invalidate = lookupInvalidator.load())
      invalidate(circuit);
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
  // strictGiven marks givenFlags as a block allocated by allocateGivenFlags; without it the
  // pointer is not freed here.
  if (strictGiven)
    std::free(givenFlags);
  delete convFailRecord;
  invalidateLookup();
}

void DEVinstanceExt::allocateGivenFlags(std::size_t count) {
  // A count of 0 still asks for one byte, so null can only mean failure. Allocating before freeing
  // keeps the old flags intact if this throws.
  auto* block = static_cast<std::uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!block)
    throw std::bad_alloc();
  if (strictGiven)
    std::free(givenFlags);
  givenFlags = block;
  strictGiven = 1;
}

DEVinstance::DEVinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName)
    : model(owner), name(instanceName) {
  const int charges = owner ? DeviceDatabaseImp::instance()->device(owner->type)->numChargeStates : 0;
  ext = new DEVinstanceExt(circuit, charges);
}

DEVinstance::~DEVinstance() { delete ext; }

DEVinstance* DEVinstance::create(Circuit* circuit, DEVmodel* owner, const char* instanceName, std::size_t size) {
  return createAlignedRecord<DEVinstance>(size, circuit, owner, instanceName);
}

void DEVinstance::destroy(DEVinstance* instance) { destroyAlignedRecord(instance); }
