// Stack bounds of the calling thread from its pthread attributes, looked up
// once per thread.
#include "kernel/expr/StackSpace.h"

#include <pthread.h>

namespace stack_space_detail {

constinit thread_local std::uintptr_t stackLowEnd = 0;

std::uintptr_t lookUpStackLowEnd() {
  std::uintptr_t low = UINTPTR_MAX;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0 && base)
      low = reinterpret_cast<std::uintptr_t>(base);
    pthread_attr_destroy(&attributes);
  }
  stackLowEnd = low;
  return low;
}

} // namespace stack_space_detail
