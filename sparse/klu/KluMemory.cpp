// Parameter defaults and the counted, 16-byte aligned memory blocks of the
// sparse LU core. The distance from the allocation to the block is kept in the
// two bytes just before the block so that release finds the allocation again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sparse/klu/KluCore.h"

namespace {

// Serves as both the alignment and the extra bytes asked for per block. The distance to the block
// is at most 16, so the block's end stays within the allocation.
constexpr std::size_t kReserve = 16;
constexpr std::size_t kMaxCount = std::numeric_limits<int32_t>::max();

void storeDistance(unsigned char* block, uint16_t distance) { std::memcpy(block - 2, &distance, 2); }

uint16_t loadDistance(const unsigned char* block) {
  uint16_t distance;
  std::memcpy(&distance, block - 2, 2);
  return distance;
}

uint16_t distanceFor(const void* raw) {
  // The result runs from 1 to 16, never 0: an address that is 8 above a multiple of 16 gives 8,
  // and one already aligned gives 16, which leaves room for the stored distance.
  return static_cast<uint16_t>(kReserve - reinterpret_cast<uintptr_t>(raw) % kReserve);
}

void notePeak(KluCommon* common) {
  if (common->memUsage > common->memPeak)
    common->memPeak = common->memUsage;
}

bool exceedsLimit(const KluCommon* common, std::size_t more) {
  // A limit of zero or less means no limit, which is what kluDefaults leaves.
  if (common->memLimit <= 0)
    return false;
  return static_cast<int64_t>(common->memUsage + more) > common->memLimit;
}

} // namespace

int kluDefaults(KluCommon* common) {
  if (!common)
    return 0;
  // Kept across the reset, which zeroes the rest, memUsage included. Call this before blocks are
  // allocated through `common`: releasing an older block afterwards would take the unsigned count
  // below zero, where it wraps.
  const int32_t singularCol = common->singularCol;
  *common = KluCommon{};
  common->pivrel = 0.001;
  common->memGrowth = 1.2;
  common->initMemAmd = 1.2;
  common->initMem = 10;
  common->btfMaxWork = 0;
  common->useBtf = 1;
  common->ordering = KluOrderAmd;
  common->scaling = 2;
  common->mallocFunc = std::malloc;
  common->reallocFunc = std::realloc;
  common->freeFunc = std::free;
  common->callocFunc = std::calloc;
  common->haltIfSingular = 1;
  common->status = KluOk;
  common->structuralRank = -1;
  // kluNoteSingular takes -1 to mean that no zero pivot has been recorded yet.
  common->numericalRank = -1;
  common->singularCol = singularCol;
  common->offDiagPivots = -1;
  common->flops = -1;
  common->rcond = -1;
  common->condest = -1;
  common->rgrowth = -1;
  return 1;
}

std::size_t kluAddSize(std::size_t a, std::size_t b, int* ok) {
  // An unsigned sum that wraps is smaller than its operands. A cleared `ok` stays cleared, so
  // calls can be chained and tested once at the end.
  if (*ok && a + b >= a && a + b >= b)
    return a + b;
  *ok = 0;
  return std::numeric_limits<std::size_t>::max();
}

// The result of `count` checked additions of a, formed in one checked
// multiplication (a loop would cost time in proportion to every block's size).
std::size_t kluMultSize(std::size_t a, std::size_t count, int* ok) {
  std::size_t product = 0;
  if (*ok && !__builtin_mul_overflow(a, count, &product))
    return product;
  *ok = 0;
  return std::numeric_limits<std::size_t>::max();
}

void* kluMalloc(std::size_t count, std::size_t size, KluCommon* common) {
  if (!common)
    return nullptr;
  if (size == 0) {
    common->status = KluInvalid;
    return nullptr;
  }
  if (count >= kMaxCount) {
    common->status = KluTooLarge;
    return nullptr;
  }
  int ok = 1;
  // A count of 0 is taken as 1, so an empty request still gets a block and null means failure. Ten
  // entries of 8 bytes make 80 bytes, 96 with the reserve.
  const std::size_t bytes = kluMultSize(size, count > 1 ? count : 1, &ok);
  const std::size_t total = kluAddSize(bytes, kReserve, &ok);
  if (!ok || exceedsLimit(common, total)) {
    common->status = KluOutOfMemory;
    return nullptr;
  }
  auto* raw = static_cast<unsigned char*>(common->mallocFunc(total));
  if (!raw) {
    common->status = KluOutOfMemory;
    return nullptr;
  }
  const uint16_t distance = distanceFor(raw);
  unsigned char* block = raw + distance;
  storeDistance(block, distance);
  common->memUsage += total;
  notePeak(common);
  return block;
}

void* kluFree(void* block, std::size_t count, std::size_t size, KluCommon* common) {
  if (!block || !common)
    return nullptr;
  auto* bytes = static_cast<unsigned char*>(block);
  common->freeFunc(bytes - loadDistance(bytes));
  int ok = 1;
  // The block does not record its size, so the caller must pass the count and size it was
  // allocated with, or memUsage drifts.
  const std::size_t counted = kluAddSize(kluMultSize(size, count > 1 ? count : 1, &ok), kReserve, &ok);
  common->memUsage -= counted;
  return nullptr;
}

void* kluRealloc(std::size_t newCount, std::size_t oldCount, std::size_t size, void* block, KluCommon* common) {
  if (!common)
    return nullptr;
  if (size == 0) {
    common->status = KluInvalid;
    return nullptr;
  }
  // Only this path can return null for a failed allocation. The later failures return the old
  // block, still valid and still counted, so a caller has to look at the status.
  if (!block)
    return kluMalloc(newCount, size, common);
  if (newCount >= kMaxCount) {
    common->status = KluTooLarge;
    return block;
  }
  int ok = 1;
  const std::size_t newBytes = kluMultSize(size, newCount > 1 ? newCount : 1, &ok);
  const std::size_t oldBytes = kluMultSize(size, oldCount > 1 ? oldCount : 1, &ok);
  // Only `ok` matters here: it shows whether the sum passed to reallocFunc below would overflow.
  kluAddSize(newBytes, kReserve, &ok);
  if (!ok || (common->memLimit > 0 &&
              static_cast<int64_t>(common->memUsage + newBytes - oldBytes) > common->memLimit)) {
    common->status = KluOutOfMemory;
    return block;
  }
  auto* old = static_cast<unsigned char*>(block);
  const uint16_t oldDistance = loadDistance(old);
  auto* raw = static_cast<unsigned char*>(common->reallocFunc(old - oldDistance, newBytes + kReserve));
  if (!raw) {
    common->status = KluOutOfMemory;
    return block;
  }
  const uint16_t distance = distanceFor(raw);
  // The bytes came over at the old distance, so a new alignment means shifting them. This must
  // precede storeDistance: going from 8 to 16, the stored distance lands on bytes 6 and 7 of the
  // unshifted data. The ranges may overlap, hence memmove.
  if (distance != oldDistance)
    std::memmove(raw + distance, raw + oldDistance, oldBytes < newBytes ? oldBytes : newBytes);
  unsigned char* moved = raw + distance;
  storeDistance(moved, distance);
  // When the block shrinks, the unsigned difference wraps, and adding it wraps back to the right
  // total.
  common->memUsage += newBytes - oldBytes;
  notePeak(common);
  return moved;
}
