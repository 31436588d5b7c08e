// State vectors and aligned work arrays of a circuit, and the reservation of
// device state slots.
#include "kernel/StateAlloc.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "kernel/Circuit.h"
#include "platform/support/CacheLineSize.h"
#include "platform/support/LargeBlocks.h"
#include "platform/support/MemoryException.h"

namespace {

// Hands out a circuit's zeroed state vectors and aligned blocks, and records each in the circuit's
// StateAlloc, whose destructor frees them. Device reservations go through devif_AllocStates, which
// resizes all state vectors together so that one slot number is valid in each. Recorded lengths
// let a resize clear just the gained cells.
StateAlloc* stateAllocOf(Circuit* circuit) { return CKTlocalData<StateAlloc>(circuit); }

// At least one double is requested, so a vector of length 0 still asks for a non-empty block.
std::size_t vectorBytes(int n) { return sizeof(double) * static_cast<std::size_t>(std::max(n, 1)); }

} // namespace

StateAlloc::~StateAlloc() {
  for (double* vector : vectors)
    vFree(vector);
  // These starts lie inside their raw blocks, so they cannot go to free directly.
  for (void* start : alignedBlocks)
    CKTfreeAlignedBlock(start);
  vectors.clear();
  alignedBlocks.clear();
}

std::size_t CKTstateSizeHint(int nodeCount, int n) {
  const double bytes = 16.0 * nodeCount + 8.0 * n;
  // The fraction is cut before doubling: 100000 nodes and 200000 doubles make 3.2 million bytes, 3
  // whole megabytes, hint 6.
  const std::size_t hint = 2 * static_cast<std::size_t>(bytes / 1048576.0);
  return std::max<std::size_t>(hint, 4);
}

double* CKTstateAlloc(Circuit* circuit, int n) {
  StateAlloc* owner = stateAllocOf(circuit);
  auto* vector = static_cast<double*>(vMalloc(vectorBytes(n), CKTstateSizeHint(circuit->nodeCount, n)));
  if (!vector)
    sp_ThrowAllocFailure("StateAlloc", "double", "CKTstateAlloc");
  std::memset(vector, 0, vectorBytes(n));
  owner->vectors.addHead(vector);
  owner->lengths[vector] = std::max(n, 0);
  return vector;
}

double* CKTstateRealloc(Circuit* circuit, double* vector, int n) {
  StateAlloc* owner = stateAllocOf(circuit);
  const auto known = vector ? owner->lengths.find(vector) : owner->lengths.end();
  const int oldLength = known != owner->lengths.end() ? known->second : 0;
  auto* resized = static_cast<double*>(vRealloc(vector, vectorBytes(n)));
  if (!resized)
    sp_ThrowAllocFailure("StateAlloc", "double", "CKTstateRealloc");
  // The old key goes before the new one is stored; if the block did not move, erasing later would
  // remove the new length.
  if (known != owner->lengths.end())
    owner->lengths.erase(known);
  const int newLength = std::max(n, 0);
  if (newLength > oldLength)
    std::fill(resized + oldLength, resized + newLength, 0.0);
  owner->lengths[resized] = newLength;
  const auto held = std::find(owner->vectors.begin(), owner->vectors.end(), vector);
  if (vector && held != owner->vectors.end())
    *held = resized;
  else
    owner->vectors.addHead(resized);
  return resized;
}

void CKTsizeStateVectors(Circuit* circuit, int n, int firstNewSlot) {
  const int first = std::max(firstNewSlot, 0);
  for (int k = 0; k < CKTstateVectorCount(circuit); ++k) {
    if (!circuit->states[k]) {
      circuit->states[k] = CKTstateAlloc(circuit, n);
      continue;
    }
    circuit->states[k] = CKTstateRealloc(circuit, circuit->states[k], n);
    // Also clears slots that already existed from first up, which the resize alone would leave as
    // they were.
    if (n > first)
      std::fill(circuit->states[k] + first, circuit->states[k] + n, 0.0);
  }
}

int CKTalignedBlockOffset(std::uintptr_t rawAddress, int lineSize) {
  assert(lineSize >= 16 && lineSize % 16 == 0);
  // With 64-byte lines, a remainder of 16 gives 48 and a remainder of 0 gives 64, never 0, so the
  // two bytes before the start belong to the block.
  int offset = lineSize - static_cast<int>(rawAddress % static_cast<std::uintptr_t>(lineSize));
  if (offset < 2)
    offset += lineSize;
  return offset;
}

void* CKTallocAlignedBlock(Circuit* circuit, std::size_t n) {
  StateAlloc* owner = stateAllocOf(circuit);
  const int line = global_CacheLineSize;
  // The extra line plus 16 bytes covers the largest offset, lineSize + 1.
  const std::size_t bytes = 16 * n + static_cast<std::size_t>(line) + 16;
  auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes));
  if (!raw)
    sp_ThrowAllocFailure("StateAlloc", "Real80", "CKTallocAlignedBlock");
  const int offset = CKTalignedBlockOffset(reinterpret_cast<std::uintptr_t>(raw), line);
  unsigned char* start = raw + offset;
  const auto stored = static_cast<std::uint16_t>(offset);
  // CKTfreeAlignedBlock reads this distance back to find the raw block.
  std::memcpy(start - sizeof stored, &stored, sizeof stored);
  owner->alignedBlocks.addHead(start);
  return start;
}

void CKTfreeAlignedBlock(void* start) {
  if (!start)
    return;
  auto* aligned = static_cast<unsigned char*>(start);
  std::uint16_t offset = 0;
  std::memcpy(&offset, aligned - sizeof offset, sizeof offset);
  std::free(aligned - offset);
}

int CKTstateVectorCount(const Circuit* circuit) {
  const int maxOrd = circuit->maxOrd ? *circuit->maxOrd : 0;
  // An order of 2 gives 4, raised to 5; an order of 7 gives 9, cut to 8.
  return std::clamp(maxOrd + 2, 5, 8);
}

int devif_AllocStates(Circuit* circuit, int count, int align) {
  align = std::max(align, 1);
  // A negative count from device code would hand other devices' slots out twice.
  count = std::max(count, 0);
  const int oldCount = circuit->numStates;
  // With 10 slots in use, align 4 and count 3, first is 12 and the new count 15; slots 10 and 11
  // stay as padding.
  const int first = (oldCount + align - 1) / align * align;
  const int newCount = first + count;
  CKTsizeStateVectors(circuit, newCount, oldCount);
  // Set after the resize, so a throw there leaves the old count.
  circuit->numStates = newCount;
  return first;
}
