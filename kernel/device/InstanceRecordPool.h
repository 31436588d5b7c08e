// The storage of a circuit's instance records: blocks cut in 16-byte steps
// from large chunks, so that a record costs its own size with no allocator
// header and at most 15 bytes of slack; a released block waits on a list of
// its size for the next record of that size. The chunks go with the circuit.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "kernel/CktLocalData.h"

class InstanceRecordPool : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "InstanceRecordPool";
  // The strictest alignment of a record's fields (80-bit and binary128
  // values): a finer step would misalign them, a coarser one wastes up to a
  // step per record, which a flat netlist of a million resistors pays a
  // million times.
  static constexpr std::size_t kAlign = 16;

  explicit InstanceRecordPool(Circuit*) {}
  ~InstanceRecordPool() override;
  InstanceRecordPool(const InstanceRecordPool&) = delete;
  InstanceRecordPool& operator=(const InstanceRecordPool&) = delete;

  // `bytes` rounded up to the block size the pool hands out.
  static std::size_t blockBytes(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }
  // A zero-filled block of blockBytes(bytes), aligned to kAlign; null when
  // memory is exhausted.
  void* allocate(std::size_t bytes);
  // Takes back a block that allocate(bytes) handed out.
  void release(void* block, std::size_t bytes);

private:
  std::vector<void*> chunks_; // as allocated, before alignment
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t chunkBytes_ = 0;
  std::unordered_map<std::size_t, void*> released_; // block size -> first released block
};
