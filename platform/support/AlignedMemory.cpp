// Aligned allocation over posix_memalign.
#include "platform/support/AlignedMemory.h"

#include <cstdlib>

void* sp_MallocAlign(std::size_t bytes, std::size_t alignment) {
  // posix_memalign rejects alignments below the pointer size.
  if (alignment < sizeof(void*))
    alignment = sizeof(void*);
  void* block = nullptr;
  // Zero bytes are asked for as one, so a null result always means failure.
  if (posix_memalign(&block, alignment, bytes ? bytes : 1) != 0)
    return nullptr;
  return block;
}

void sp_FreeAlign(void* block) { std::free(block); }
