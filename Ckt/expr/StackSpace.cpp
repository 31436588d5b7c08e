// Stack room of the calling thread from its stack bounds (pthread attributes,
// looked up once per thread) and the current frame address.
#include "Ckt/expr/StackSpace.h"

#include <cstdint>
#include <limits>
#include <pthread.h>

namespace {

std::uintptr_t stackLowEnd() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return 0;
  void* low = nullptr;
  std::size_t size = 0;
  const int result = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return result == 0 ? reinterpret_cast<std::uintptr_t>(low) : 0;
}

} // namespace

std::size_t stackBytesLeft() {
  thread_local const std::uintptr_t low = stackLowEnd();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || here <= low)
    return low == 0 ? std::numeric_limits<std::size_t>::max() : 0;
  return here - low;
}
