// The junction step limiter and sign of the three precisions, and the maths
// wrappers of the binary128 loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "devices/support/JunctionStepLimit.h"
#include "devices/support/ModelMaths.h"

namespace junction_step_limit_test {

// Drives the three limiters from one table of double inputs, so each precision has to make the
// same choice between passing a voltage through and limiting it. Results are narrowed to double
// and compared within 1e-15; a separate test compares the binary128 result exactly. The sign and
// power tests then look at inputs where a detour through double would change the answer.
struct LimitCase {
  const char* label;
  double vnew, vold, vt, vcrit;
  double expected;
  bool limited;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The logarithms' arguments are 1 + (1.0 - 0.6) / 0.025 = 17 and 1.0 / 0.025 = 40. Going back from
// 0.9 to 0.75 gives 1 - 6 = -5, which has no logarithm, so vcrit is the result. In the 2 vt case
// the inputs are exact in binary, so the step equals the limit without rounding.
const LimitCase kCases[] = {
    {"at vcrit", 0.7, 0.0, 0.025, 0.7, 0.7, false},
    {"a step of exactly 2 vt", 1.5, 1.0, 0.25, 0.7, 1.5, false},
    {"from a positive voltage", 1.0, 0.6, 0.025, 0.7, 0.6 + 0.025 * std::log(17.0), true},
    {"from zero", 1.0, 0.0, 0.025, 0.7, 0.025 * std::log(40.0), true},
    {"far back below the old voltage", 0.75, 0.9, 0.025, 0.7, 0.7, true},
    {"a quotient that is not positive", -0.5, -1.0, 0.025, -1.0, -0.5, true},
    {"not a number", kNaN, 0.6, 0.025, 0.7, kNaN, false},
};

template <class T> void expectCases(T (*limit)(T, double, double, double, std::uint8_t*)) {
  for (const LimitCase& k : kCases) {
    SCOPED_TRACE(k.label);
    std::uint8_t flag = 0;
    const double result = static_cast<double>(limit(T(k.vnew), k.vold, k.vt, k.vcrit, &flag));
    // NaN compares unequal to everything, itself included, so EXPECT_NEAR could not pass for it.
    if (std::isnan(k.expected))
      EXPECT_TRUE(std::isnan(result));
    else
      EXPECT_NEAR(result, k.expected, 1e-15);
    EXPECT_EQ(flag, k.limited ? 1 : 0);
    flag = 1;
    limit(T(k.vnew), k.vold, k.vt, k.vcrit, &flag);
    EXPECT_EQ(flag, 1) << "the flag is only ever set";
  }
}

TEST(JunctionStepLimit, CasesInEveryPrecision) {
  expectCases<double>(limitJunctionStep);
  expectCases<Real80>(limitJunctionStepExt);
  expectCases<Quad>(limitJunctionStepQuad);
}

// The binary128 result keeps digits that a double logarithm would lose.
TEST(JunctionStepLimit, QuadStepsAreTakenInBinary128) {
  std::uint8_t flag = 0;
  const Quad result = limitJunctionStepQuad(1.0, 0.6, 0.025, 0.7, &flag);
  const Quad expected = Quad(0.6) + Quad(0.025) * logq(Quad(1) + (Quad(1.0) - Quad(0.6)) / Quad(0.025));
  EXPECT_TRUE(result == expected);
}

TEST(StepSign, BelowZeroOnly) {
  const double cases[][2] = {{0.0, 1}, {-0.0, 1}, {kNaN, 1}, {2.5, 1}, {-1e-320, -1},
                             {-std::numeric_limits<double>::infinity(), -1}};
  for (const auto& k : cases) {
    EXPECT_EQ(stepSign(k[0]), k[1]) << k[0];
    EXPECT_EQ(static_cast<double>(stepSignExt(k[0])), k[1]) << k[0];
    EXPECT_EQ(static_cast<double>(stepSignQuad(k[0])), k[1]) << k[0];
  }
  // This value becomes -0 when narrowed to double, for which the sign is 1, so only a comparison
  // made in binary128 gives -1.
  EXPECT_EQ(static_cast<double>(stepSignQuad(-FLT128_DENORM_MIN)), -1.0);
}

// A double exponent is widened exactly: 0.1 is the double nearest 0.1.
TEST(ModelMaths, PowerWithADoubleExponent) {
  const Quad x = 3;
  EXPECT_TRUE(quadPowReal(x, 0.5) == quadPow(x, Quad(0.5)));
  EXPECT_TRUE(quadPowReal(x, 0.1) == powq(x, Quad(0.1)));
  // Parsing the text gives the binary128 number nearest 0.1, which is not the widened double, so
  // the powers differ.
  EXPECT_FALSE(quadPowReal(x, 0.1) == powq(x, strtoflt128("0.1", nullptr)));
  EXPECT_TRUE(quadExp(quadLog(x)) - x < 1e-30);
  EXPECT_EQ(realLog(1.0), 0.0);
}

} // namespace junction_step_limit_test
