// Large memory blocks (the circuit's state vectors): malloc-family allocation
// with a size hint that says how far the block may later grow.
#pragma once

#include <cstddef>

// A block of `bytes`, or null when memory is exhausted. `sizeHint` is the size
// the block is expected to reach; it does not change the result.
void* vMalloc(std::size_t bytes, std::size_t sizeHint = 0);
// Resizes a block from vMalloc (null allocates); null when memory is exhausted,
// leaving the old block untouched.
void* vRealloc(void* block, std::size_t bytes);
void vFree(void* block);
