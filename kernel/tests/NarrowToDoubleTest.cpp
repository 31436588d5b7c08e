#include "kernel/NarrowToDouble.h"

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

Real80 fromBits(bool negative, unsigned exponent, std::uint64_t mantissa) {
  Real80 value = 0;
  std::memcpy(&value, &mantissa, sizeof mantissa);
  const std::uint16_t signExponent = static_cast<std::uint16_t>((negative ? 0x8000u : 0u) | exponent);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &signExponent, sizeof signExponent);
  return value;
}

// The x87 unit's own rounding, kept out of the compiler's constant folding.
std::uint64_t hardwareBits(Real80 value) {
  volatile Real80 held = value;
  return std::bit_cast<std::uint64_t>(static_cast<double>(held));
}

// Both forms, the value read in place and the value the unit holds.
void expectSameBits(Real80 value) {
  const Real80 stored = value;
  const std::uint64_t expected = hardwareBits(value);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(narrowStoredToDouble(stored)), expected) << std::hexfloat << value;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(narrowToDouble(value)), expected) << std::hexfloat << value;
}

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

TEST(NarrowToDouble, NamedValuesNarrowAsTheX87UnitDoes) {
  const Real80 cases[] = {0.0L, -0.0L, 1.0L, -3.5L, 0x1p-1022L, -0x1p-1022L, 0x1p-1022L * (1 - 0x1p-64L),
                          0x1p-1023L, 0x1p-1074L, 0x1p-1075L, 0x1p-1075L * (1 + 0x1p-63L), 0x1p-1076L,
                          0x1.8p-1074L, 0x1.8p-1073L, 0x1p-1200L, 0x1p-16000L, 0x1p-16445L, -0x1p-16445L,
                          LDBL_MAX, -LDBL_MAX, 1e300L, __builtin_infl(), -__builtin_infl(), __builtin_nanl("")};
  for (Real80 value : cases)
    expectSameBits(value);
}

// For each exponent from below half the smallest subnormal up to the normal
// range: the smallest and largest mantissas, exact ties with an odd and an
// even result, one step on either side of a tie, and random mantissas.
TEST(NarrowToDouble, EveryExponentOfTheSubnormalRangeRoundsToNearestEven) {
  std::mt19937_64 random(20261215);
  for (unsigned exponent = 15280; exponent <= 15365; ++exponent) {
    const unsigned shift = 15372 - exponent;
    std::vector<std::uint64_t> mantissas = {kTop, kTop + 1, ~std::uint64_t{0}};
    if (shift <= 64) {
      // Ties: half a unit beyond an even and (where the range holds one) an odd count of units.
      std::vector<std::uint64_t> ties = {kTop};
      if (shift < 64) {
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        const std::uint64_t units = kTop >> shift;
        ties = {(units << shift) | half};
        if (shift < 63)
          ties.push_back(((units + 1) << shift) | half);
      }
      for (std::uint64_t tie : ties)
        mantissas.insert(mantissas.end(), {tie, tie - 1, tie + 1});
    }
    for (int k = 0; k < 200; ++k)
      mantissas.push_back(random() | kTop);
    for (std::uint64_t mantissa : mantissas)
      for (bool negative : {false, true})
        expectSameBits(fromBits(negative, exponent, mantissa));
  }
}

TEST(NarrowToDouble, SubnormalsUnnormalsAndOtherRoundingModesMatchTheUnit) {
  for (std::uint64_t mantissa : {std::uint64_t{1}, kTop - 1, kTop, ~std::uint64_t{0}})
    expectSameBits(fromBits(true, 0, mantissa));
  // An exponent without the integer bit is no number to the unit.
  expectSameBits(fromBits(false, 15000, kTop - 1));
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (Real80 value : {0x1.8p-1074L, -0x1.8p-1074L, 0x1p-1080L, -0x1p-1080L})
      expectSameBits(value);
    std::fesetround(FE_TONEAREST);
  }
}

} // namespace
