// Typed arrays in the core's counted memory: the records of the analysis and
// of the factorizations allocate and release their arrays through these.
#pragma once

#include <cstddef>

#include "sparse/klu/KluCore.h"

namespace klu_detail {

template <class T>
T* allocArray(std::size_t count, KluCommon* common) {
  return static_cast<T*>(kluMalloc(count, sizeof(T), common));
}

template <class T>
void freeArray(T*& block, std::size_t count, KluCommon* common) {
  block = static_cast<T*>(kluFree(block, count, sizeof(T), common));
}

} // namespace klu_detail
