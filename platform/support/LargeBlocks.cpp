// Large blocks over the C library's allocator.
#include "platform/support/LargeBlocks.h"

#include <cstdlib>

void* vMalloc(std::size_t bytes, std::size_t) { return std::malloc(bytes ? bytes : 1); }

void* vRealloc(void* block, std::size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }

void vFree(void* block) { std::free(block); }
