// Newton-step limiting: every rule in the three precisions against its cases,
// the full-precision pass-through, and the precision-specific comparisons.
#include <cmath>

#include <gtest/gtest.h>

#include "devices/Limiting.h"

namespace {

enum class Rule { Gate, DrainSource, Junction };

struct LimitCase {
  const char* what;
  Rule rule;
  double vnew, vold;
  double a, b; // gate: vto; junction: vt, vcrit
  double expected;
  int flag;
};

constexpr double kNaN = __builtin_nan("");

// Every result but the junction logarithms is exact.
const LimitCase kCases[] = {
    {"fully on, falling below vto+2", Rule::Gate, 1, 5, 0, 0, 2, 1},
    {"fully on, falling but still on", Rule::Gate, 4, 5, 0, 0, 4, 0},
    {"fully on, rising by more than vtsthi", Rule::Gate, 20, 5, 0, 0, 17, 1},
    {"fully on, rising by exactly vtsthi", Rule::Gate, 17, 5, 0, 0, 17, 1},
    {"fully on, falling to vto+2", Rule::Gate, 2, 5, 0, 0, 2, 0},
    {"off, rising above vto+0.5", Rule::Gate, 3, 0, 1, 0, 1.5, 1},
    {"off, falling by more than vtsthi", Rule::Gate, -5, 0, 1, 0, -4, 1},
    {"off, falling less than vtsthi", Rule::Gate, -3, 0, 1, 0, -3, 0},
    {"off, rising to vto+0.5", Rule::Gate, 1.5, 0, 1, 0, 1.5, 0},
    {"vold = vto is on: rising above vto+4", Rule::Gate, 6, 1, 1, 0, 5, 1},
    {"vold = vto is on: rising to vto+4", Rule::Gate, 5, 1, 1, 0, 5, 0},
    {"on below vtox: falling under vto-0.5", Rule::Gate, 0, 1, 1, 0, 0.5, 1},
    {"on below vtox: falling to vto-0.5", Rule::Gate, 0.5, 1, 1, 0, 0.5, 0},
    {"off: NaN is replaced by the limit", Rule::Gate, kNaN, 0, 1, 0, 1.5, 1},
    {"vold = 3.5 uses the upper rules", Rule::DrainSource, 20, 3.5, 0, 0, 12.5, 1},
    {"rising above 3 vold + 2", Rule::DrainSource, 20, 5, 0, 0, 17, 1},
    {"rising to 3 vold + 2", Rule::DrainSource, 17, 5, 0, 0, 17, 0},
    {"falling below 2", Rule::DrainSource, 1, 5, 0, 0, 2, 1},
    {"falling to 2", Rule::DrainSource, 2, 5, 0, 0, 2, 0},
    {"falling to 3", Rule::DrainSource, 3, 5, 0, 0, 3, 0},
    {"low: rising above 4", Rule::DrainSource, 5, 1, 0, 0, 4, 1},
    {"low: rising to 4", Rule::DrainSource, 4, 1, 0, 0, 4, 0},
    {"low: falling below -0.5", Rule::DrainSource, -3, 1, 0, 0, -0.5, 1},
    {"low: falling to -0.5", Rule::DrainSource, -0.5, 1, 0, 0, -0.5, 0},
    {"low: NaN is replaced by -0.5", Rule::DrainSource, kNaN, 1, 0, 0, -0.5, 1},
    {"change of exactly 2 vt", Rule::Junction, 1.5, 1, 0.25, 0.5, 1.5, 0},
    {"vnew equal to vcrit", Rule::Junction, 0.5, -3, 0.25, 0.5, 0.5, 0},
    {"vold > 0 with arg <= 0 gives vcrit", Rule::Junction, 1, 2, 0.25, 0.5, 0.5, 1},
    {"vold > 0: logarithmic step", Rule::Junction, 3, 1, 0.25, 0.5, 1 + 0.25 * std::log(9.0), 1},
    {"vold <= 0: vt ln(vnew / vt)", Rule::Junction, 3, 0, 0.25, 0.5, 0.25 * std::log(12.0), 1},
    {"vold <= 0, vnew / vt <= 0: vnew kept, flagged", Rule::Junction, -0.5, -5, 0.25, -1, -0.5, 1},
    {"NaN passes unchanged", Rule::Junction, kNaN, 0, 0.25, 0.5, kNaN, 0},
};

template <class T>
T apply(const LimitCase& c, T vnew, int* flag) {
  bool limited = true;
  T result{};
  switch (c.rule) {
  case Rule::Gate:
    if constexpr (std::is_same_v<T, double>)
      result = limitGateVoltage(vnew, c.vold, c.a, &limited);
    else if constexpr (std::is_same_v<T, Real80>)
      result = limitGateVoltageExt(vnew, c.vold, c.a, &limited);
    else
      result = limitGateVoltageQuad(vnew, c.vold, c.a, &limited);
    *flag = limited;
    return result;
  case Rule::DrainSource:
    if constexpr (std::is_same_v<T, double>)
      result = limitDrainSourceVoltage(vnew, c.vold, &limited);
    else if constexpr (std::is_same_v<T, Real80>)
      result = limitDrainSourceVoltageExt(vnew, c.vold, &limited);
    else
      result = limitDrainSourceVoltageQuad(vnew, c.vold, &limited);
    *flag = limited;
    return result;
  case Rule::Junction:
    *flag = -1;
    if constexpr (std::is_same_v<T, double>)
      return limitJunctionVoltage(vnew, c.vold, c.a, c.b, flag);
    else if constexpr (std::is_same_v<T, Real80>)
      return limitJunctionVoltageExt(vnew, c.vold, c.a, c.b, flag);
    else
      return limitJunctionVoltageQuad(vnew, c.vold, c.a, c.b, flag);
  }
  return result;
}

template <class T>
void checkCases() {
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    int flag = -1;
    const T result = apply<T>(c, static_cast<T>(c.vnew), &flag);
    EXPECT_EQ(flag, c.flag);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(prec::isnan(result));
      continue;
    }
    // The logarithmic results are formed in each precision from the double
    // logarithm: within a few double ulps of the closed form.
    EXPECT_NEAR(static_cast<double>(result), c.expected, 4e-16 * std::fabs(c.expected));
    if (c.rule != Rule::Junction || c.expected == c.vnew || c.expected == c.b) {
      EXPECT_TRUE(result == static_cast<T>(c.expected));
    }
  }
}

TEST(LimitingTest, CasesInDouble) { checkCases<double>(); }
TEST(LimitingTest, CasesIn80Bit) { checkCases<Real80>(); }
TEST(LimitingTest, CasesInBinary128) { checkCases<Quad>(); }

// Values a double cannot hold come back bit for bit when nothing limits.
TEST(LimitingTest, WidePassThroughKeepsEveryBit) {
  const Real80 ext = 0.75L + 0x1p-60L;
  const Quad quad = Quad(0.75) + Quad(0x1p-100);
  bool limited = true;
  int flag = -1;
  EXPECT_TRUE(limitGateVoltageExt(ext, 0.7, 0.0, &limited) == ext);
  EXPECT_FALSE(limited);
  EXPECT_TRUE(limitGateVoltageQuad(quad, 0.7, 0.0, &limited) == quad);
  EXPECT_FALSE(limited);
  EXPECT_TRUE(limitDrainSourceVoltageExt(ext, 0.7, &limited) == ext);
  EXPECT_FALSE(limited);
  EXPECT_TRUE(limitDrainSourceVoltageQuad(quad, 0.7, &limited) == quad);
  EXPECT_FALSE(limited);
  EXPECT_TRUE(limitJunctionVoltageExt(ext, 0.74, 0.025, 0.6, &flag) == ext);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(limitJunctionVoltageQuad(quad, 0.74, 0.025, 0.6, &flag) == quad);
  EXPECT_EQ(flag, 0);
}

// The clamps to vto + 2, vto - 0.5 and vto + 4 see the full new value; the
// other gate tests see it rounded to double.
TEST(LimitingTest, GateClampsCompareInFullPrecision) {
  bool limited = false;
  // On below vtox (vto = 1, vold = 1), falling a hair under vto - 0.5.
  EXPECT_TRUE(limitGateVoltageExt(0.5L - 0x1p-62L, 1, 1, &limited) == 0.5L);
  EXPECT_TRUE(limited);
  EXPECT_TRUE(limitGateVoltageQuad(Quad(0.5) - Quad(0x1p-100), 1, 1, &limited) == Quad(0.5));
  EXPECT_TRUE(limited);
  // Off (vto = 1, vold = 0), rising a hair over vto + 0.5: rounded, it is the level.
  const Real80 ext = 1.5L + 0x1p-62L;
  EXPECT_TRUE(limitGateVoltageExt(ext, 0, 1, &limited) == ext);
  EXPECT_FALSE(limited);
  const Quad quad = Quad(1.5) + Quad(0x1p-100);
  EXPECT_TRUE(limitGateVoltageQuad(quad, 0, 1, &limited) == quad);
  EXPECT_FALSE(limited);
}

TEST(LimitingTest, DrainSourceComparesInFullPrecision) {
  bool limited = false;
  EXPECT_TRUE(limitDrainSourceVoltageExt(4.0L + 0x1p-60L, 1, &limited) == 4.0L);
  EXPECT_TRUE(limited);
  EXPECT_TRUE(limitDrainSourceVoltageQuad(Quad(4) + Quad(0x1p-100), 1, &limited) == Quad(4));
  EXPECT_TRUE(limited);
}

// The 80-bit junction rule tests on the double rounding but forms the
// limited value in 80-bit from the double logarithm.
TEST(LimitingTest, JunctionRoundsItsTestsToDouble) {
  int flag = -1;
  // 0.6 + 2^-60 rounds to 0.6 = vcrit: not above it.
  const Real80 ext = 0.6L + 0x1p-60L;
  EXPECT_TRUE(limitJunctionVoltageExt(ext, 0.0, 0.025, 0.6, &flag) == ext);
  EXPECT_EQ(flag, 0);
  const Real80 limited = limitJunctionVoltageExt(3.0L, 1.0, 0.25, 0.5, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(limited == 1.0L + 0.25L * static_cast<Real80>(std::log(9.0)));
}

} // namespace
