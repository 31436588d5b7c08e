// Chunked storage of instance records with a list of released blocks per size.
#include "kernel/device/InstanceRecordPool.h"

#include <algorithm>
#include <cstring>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kFirstChunkBytes = std::size_t{4} << 10;
constexpr std::size_t kLargestChunkBytes = std::size_t{4} << 20;

} // namespace

InstanceRecordPool::~InstanceRecordPool() {
  for (void* chunk : chunks_)
    std::free(chunk);
}

void* InstanceRecordPool::allocate(std::size_t bytes) {
  const std::size_t size = blockBytes(bytes);
  if (auto it = released_.find(size); it != released_.end() && it->second) {
    void* block = it->second;
    std::memcpy(&it->second, block, sizeof(void*));
    std::memset(block, 0, size);
    return block;
  }
  if (static_cast<std::size_t>(end_ - next_) < size) {
    // Chunks double up to a ceiling; a record larger than that gets a chunk of its own.
    chunkBytes_ = std::min(std::max(chunkBytes_ * 2, kFirstChunkBytes), kLargestChunkBytes);
    // calloc hands out fresh pages without writing them, so a chunk costs
    // no clearing pass of its own; the slack gives the alignment.
    const std::size_t chunkBytes = std::max(chunkBytes_, size);
    auto* chunk = static_cast<char*>(std::calloc(chunkBytes + kAlign, 1));
    if (!chunk)
      return nullptr;
    chunks_.push_back(chunk);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(chunk);
    next_ = chunk + ((kAlign - address % kAlign) % kAlign);
    end_ = next_ + chunkBytes;
  }
  void* block = next_;
  next_ += size;
  return block;
}

void InstanceRecordPool::release(void* block, std::size_t bytes) {
  void*& head = released_[blockBytes(bytes)];
  std::memcpy(block, &head, sizeof(void*));
  head = block;
}
