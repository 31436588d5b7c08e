// Whether two values of a floating type hold the same bits, for tests that
// check an addition order or a shortcut leaves a value unchanged, signs of
// zero included. An 80-bit value fills 10 of its 16 bytes; the rest are
// padding and are not compared.
#pragma once

#include <cstring>
#include <type_traits>

#include "kernel/Precision.h"

template <class T> bool sameBits(T a, T b) {
  return std::memcmp(&a, &b, std::is_same_v<T, Real80> ? 10 : sizeof(T)) == 0;
}
