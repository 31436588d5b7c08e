// Instance and model records as zero-filled blocks aligned to 64 bytes, with
// their generic header built in place; the device's fields follow the header.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "platform/support/AlignedMemory.h"

// A record of `size` bytes with a `Header` built from `args`; null when memory
// is exhausted.
template <class Header, class... A>
Header* createAlignedRecord(std::size_t size, A&&... args) {
  assert(size >= sizeof(Header));
  void* block = sp_MallocAlign(size, 64);
  if (!block)
    return nullptr;
  std::memset(block, 0, size);
  try {
    return new (block) Header(std::forward<A>(args)...);
  } catch (const std::bad_alloc&) {
    sp_FreeAlign(block);
    return nullptr;
  }
}

// Runs the header's destructor and frees the block.
template <class Header>
void destroyAlignedRecord(Header* record) {
  if (!record)
    return;
  record->~Header();
  sp_FreeAlign(record);
}
