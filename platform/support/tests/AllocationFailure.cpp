// The test program's global operator new and delete: plain malloc and free,
// except that the allocation a test arranged to fail throws std::bad_alloc.
#include "platform/support/tests/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int successesBeforeFailure = -1; // negative: nothing armed
} // namespace

void failAllocationAfter(int successes) { successesBeforeFailure = successes; }

void* operator new(std::size_t bytes) {
  if (successesBeforeFailure >= 0 && successesBeforeFailure-- == 0)
    throw std::bad_alloc();
  if (void* block = std::malloc(bytes ? bytes : 1))
    return block;
  throw std::bad_alloc();
}

// The array forms are replaced too: a sanitizer runtime supplies its own,
// which would bypass the armed failure.
void* operator new[](std::size_t bytes) { return operator new(bytes); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
