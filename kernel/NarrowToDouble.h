// Narrowing an 80-bit value to double. A value below double's normal range
// becomes a subnormal double or zero; the x87 store that rounds it takes a
// microcode assist of well over a hundred cycles on some processors, and in a
// long RC line most node voltages and charges are that small. Such values are
// rounded here in integer arithmetic instead, to the same bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/Precision.h"

// An 80-bit value in memory, which may be aligned to 8 bytes only (the state
// vectors hold one in two double slots).
typedef long double StoredReal80 __attribute__((aligned(8)));

namespace narrow_detail {
// Biased 80-bit exponent of 2^-1022, the smallest normal double.
inline constexpr unsigned kDoubleNormalExponent = 16383 - 1022;

// value with |value| < 2^-1022, its sign-and-exponent word and mantissa.
double narrowTiny(const StoredReal80& value, std::uint16_t signExponent, std::uint64_t mantissa);
} // namespace narrow_detail

// static_cast<double>(value), bit for bit, for a value held in memory: its
// exponent is read as an integer.
inline double narrowStoredToDouble(const StoredReal80& value) {
  std::uint64_t mantissa;
  std::uint16_t signExponent;
  std::memcpy(&mantissa, &value, sizeof mantissa);
  std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof signExponent);
  const unsigned exponent = signExponent & 0x7fffu;
  if (exponent < narrow_detail::kDoubleNormalExponent && (exponent != 0 || mantissa != 0)) [[unlikely]]
    return narrow_detail::narrowTiny(value, signExponent, mantissa);
  return static_cast<double>(value);
}

// static_cast<double>(value), bit for bit, for a value the x87 unit holds: its
// magnitude is compared there.
inline double narrowToDouble(Real80 value) {
  const Real80 magnitude = value < 0 ? -value : value;
  if (magnitude < 0x1p-1022L && magnitude != 0) [[unlikely]]
    return narrowStoredToDouble(value);
  return static_cast<double>(value);
}
inline double narrowToDouble(double value) { return value; }
