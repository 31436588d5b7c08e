// The circuit's state vectors and cache-line aligned work arrays: one
// per-circuit object hands them out, remembers them and frees them with the circuit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "kernel/CktLocalData.h"
#include "platform/support/YList.h"

class Circuit;

class StateAlloc : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "StateAlloc";
  explicit StateAlloc(Circuit* owner) : circuit(owner) {}
  ~StateAlloc() override;
  StateAlloc(const StateAlloc&) = delete;
  StateAlloc& operator=(const StateAlloc&) = delete;

  YList<double*> vectors;     // every state vector handed out, newest first
  YList<void*> alignedBlocks; // every aligned start handed out, newest first
  Circuit* circuit;
  // The doubles each vector of `vectors` holds, so that a resize clears
  // exactly the cells the vector gains.
  std::unordered_map<const double*, int> lengths;
};

// A new zero-filled vector of n doubles, owned by the circuit. Throws
// MemoryException when memory is exhausted.
double* CKTstateAlloc(Circuit* circuit, int n);
// The circuit's vector resized to n doubles (it may move); the cells it gains
// are zero, as in a new vector. Throws MemoryException when memory is
// exhausted (the old vector stays).
double* CKTstateRealloc(Circuit* circuit, double* vector, int n);
// Sizes every state vector of the circuit (CKTstateVectorCount of them) to n
// doubles, creating the missing ones. The slots from `firstNewSlot` up are
// zero afterwards, as is every cell a vector gains. The one way the set-up,
// the batched elements and the device state reservation grow the vectors.
void CKTsizeStateVectors(Circuit* circuit, int n, int firstNewSlot);
// The aligned start of a zero-filled block of n 16-byte slots that begins on a
// cache line; freed with the circuit. Throws MemoryException when exhausted.
void* CKTallocAlignedBlock(Circuit* circuit, std::size_t n);
void CKTfreeAlignedBlock(void* start);

// The size hint passed to the large-block allocator for a state vector of n
// doubles in a circuit of `nodeCount` nodes: twice the megabytes of 16 bytes
// per node plus the vector, at least 4.
std::size_t CKTstateSizeHint(int nodeCount, int n);
// Distance from a raw block at `rawAddress` to its aligned start: up to the
// next line boundary, one line further when that leaves no room for the
// stored distance.
int CKTalignedBlockOffset(std::uintptr_t rawAddress, int lineSize);

// Number of state vectors a circuit keeps: option maxOrd + 2, within 5 and 8.
int CKTstateVectorCount(const Circuit* circuit);
// Reserves `count` state slots starting at the circuit's state count rounded
// up to a multiple of `align` (at least 1); returns the first slot and grows
// every state vector to the new count.
int devif_AllocStates(Circuit* circuit, int count, int align);
