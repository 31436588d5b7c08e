// Generic construction and destruction of instance records and their side records.
#include "kernel/device/DEVinstance.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "kernel/InstanceLookup.h"
#include "kernel/device/AlignedRecord.h"
#include "kernel/device/InstanceRecordPool.h"

// Builds and tears down instance records in one of two layouts. With a circuit, create places the
// record and its side record in one pool block; without one, the side record is a separate heap
// object. The pooledBytes field records which layout applies, and both the destructor and destroy
// branch on it. Destroying a side record also marks the circuit's lookup stale, so the circuit
// must still exist then.
void DEVinstanceExt::invalidateLookup() const {
  if (circuit)
    CKTinvalidateInstanceLookup(circuit);
}

DEVinstanceRare::~DEVinstanceRare() {
  expressionParams.reset();
  delete convFailRecord;
}

DEVinstanceExt::~DEVinstanceExt() {
  delete rare_;
  if (strictGiven)
    std::free(givenFlags);
  invalidateLookup();
}

DEVinstanceRare& DEVinstanceExt::ensureRare() {
  if (!rare_)
    rare_ = new DEVinstanceRare;
  return *rare_;
}

void DEVinstanceExt::allocateGivenFlags(std::size_t count) {
  // A count of 0 still asks for one byte, because calloc may return null for zero bytes and that
  // would look like exhaustion.
  auto* block = static_cast<std::uint8_t*>(std::calloc(count ? count : 1, 1));
  if (!block)
    throw std::bad_alloc();
  if (strictGiven)
    std::free(givenFlags);
  givenFlags = block;
  strictGiven = 1;
}

DEVinstance::DEVinstance(Circuit* circuit, DEVmodel* owner, const char* instanceName)
    : model(owner), ext(new DEVinstanceExt(circuit)), name(instanceName) {}

DEVinstance::~DEVinstance() {
  // A pooled side record is destroyed in place, since its memory is part of the block that destroy
  // releases.
  if (ext && ext->pooledBytes)
    ext->~DEVinstanceExt();
  else
    delete ext;
}

namespace {

// Where the side record starts in a pooled block: right after the record, at
// the side record's own alignment.
std::size_t sideRecordOffset(std::size_t size) {
  constexpr std::size_t align = alignof(DEVinstanceExt);
  // Rounds up to the next multiple: with an alignment of 8, size 100 gives 107 / 8 * 8 = 104.
  return (size + align - 1) / align * align;
}

} // namespace

DEVinstance* DEVinstance::create(Circuit* circuit, DEVmodel* owner, const char* instanceName, std::size_t size) {
  if (!circuit)
    return createAlignedRecord<DEVinstance>(size, circuit, owner, instanceName);
  assert(size >= sizeof(DEVinstance));
  const std::size_t bytes = sideRecordOffset(size) + sizeof(DEVinstanceExt);
  InstanceRecordPool* pool = CKTlocalData<InstanceRecordPool>(circuit);
  auto* block = static_cast<char*>(pool->allocate(bytes));
  if (!block)
    return nullptr;
  try {
    auto* sideRecord = new (block + sideRecordOffset(size)) DEVinstanceExt(circuit);
    sideRecord->pooledBytes = static_cast<std::uint32_t>(bytes);
    return new (block) DEVinstance(owner, instanceName, sideRecord);
  } catch (const std::bad_alloc&) {
    pool->release(block, bytes);
    return nullptr;
  }
}

void DEVinstance::destroy(DEVinstance* instance) {
  if (!instance)
    return;
  // The size and the circuit are copied out first, because the destructor ends the side record
  // that holds them.
  const std::uint32_t pooledBytes = instance->ext ? instance->ext->pooledBytes : 0;
  if (!pooledBytes) {
    destroyAlignedRecord(instance);
    return;
  }
  Circuit* circuit = instance->ext->circuit;
  instance->~DEVinstance();
  CKTlocalData<InstanceRecordPool>(circuit)->release(instance, pooledBytes);
}
