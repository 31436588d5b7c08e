// Aligned allocation for 80-bit and binary128 cells, which need 16-byte slots.
#pragma once

#include <cstddef>

// Returns a block of `bytes` aligned to `alignment` (a power of two), or null.
void* sp_MallocAlign(std::size_t bytes, std::size_t alignment);
void sp_FreeAlign(void* block);

// 16-byte aligned blocks.
inline void* sp_Malloc16(std::size_t bytes) { return sp_MallocAlign(bytes, 16); }
inline void sp_Free16(void* block) { sp_FreeAlign(block); }
