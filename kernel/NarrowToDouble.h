// Narrowing an 80-bit value to double. A value below double's normal range
// becomes a subnormal double or zero; the x87 store that rounds it takes a
// microcode assist of well over a hundred cycles on some processors, and in a
// long RC line most node voltages and charges are that small. Such values are
// rounded here in integer arithmetic instead, to the same bits.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

namespace narrow_detail {
// Biased 80-bit exponent of 2^-1022, the smallest normal double.
inline constexpr unsigned kDoubleNormalExponent = 16383 - 1022;

// value with |value| < 2^-1022, its sign-and-exponent word and mantissa.
double narrowTiny(const StoredReal80& value, std::uint16_t signExponent, std::uint64_t mantissa);
} // namespace narrow_detail

// static_cast<double>(value), bit for bit, for a value held in memory: its
// exponent is read as an integer.
inline double narrowStoredToDouble(const StoredReal80& value) {
  const std::uint64_t mantissa = real80Significand(value);
  const std::uint16_t signExponent = real80SignExponent(value);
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
