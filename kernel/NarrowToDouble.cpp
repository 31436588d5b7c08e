#include "kernel/NarrowToDouble.h"

#include <bit>

namespace narrow_detail {

double narrowTiny(const StoredReal80& value, std::uint16_t signExponent, std::uint64_t mantissa) {
  const unsigned exponent = signExponent & 0x7fffu;
  const bool integerBit = (mantissa >> 63) != 0;
  // Another rounding mode of the x87 unit, or an encoding the unit does not
  // take for a number (an exponent without the integer bit), goes through it.
  std::uint16_t control;
  __asm__("fnstcw %0" : "=m"(control));
  const bool toNearest = (control & 0x0c00u) == 0;
  if (!toNearest || (exponent != 0 && !integerBit))
    return static_cast<double>(value);
  std::uint64_t units = 0; // the magnitude in units of 2^-1074, rounded
  // value = mantissa * 2^(exponent - 16383 - 63), so the magnitude in units is
  // mantissa / 2^shift; an 80-bit subnormal is far below half a unit.
  const unsigned shift = 15372 - exponent;
  if (exponent != 0 && shift < 64) {
    const std::uint64_t rest = mantissa & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    units = mantissa >> shift;
    if (rest > half || (rest == half && (units & 1)))
      ++units; // a carry into bit 52 gives 2^-1022, whose bits these are
  } else if (exponent != 0 && shift == 64) {
    units = mantissa > (std::uint64_t{1} << 63) ? 1 : 0; // exactly half a unit ties to zero
  }
  const std::uint64_t sign = signExponent >> 15;
  return std::bit_cast<double>(sign << 63 | units);
}

} // namespace narrow_detail
