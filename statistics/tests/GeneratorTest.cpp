// The Monte Carlo generator: seeding, the Gaussian tails checked by the
// script function "_TestGaussPRG", and the truncated Gaussian's guard.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/MonteCarloGenerator.h"
#include "platform/commands/ScpCommand.h"
#include "platform/results/ScriptFunction.h"
#include "platform/support/MessageHandler.h"

namespace generator_test {

std::vector<double> gaussTails(double count, const char* option = nullptr) {
  std::vector<ScriptValue> args{ScriptValue::numbers({count})};
  if (option)
    args.push_back(ScriptValue::text({option}));
  FuncResult result;
  NullMessageHandler handler;
  EXPECT_EQ(ost_CallFunction("_TestGaussPRG", std::move(args), result, YRef<MessageHandler>::unowned(&handler),
                             ScpParseContext{}),
            FUNC_OK);
  return result.reals();
}

// 100,000 normal draws put 135 beyond three sigmas on each side on average
// (standard deviation about 11.6); 6 sigmas is never reached in so few.
TEST(Generator, GaussianTailsOfOneHundredThousandDraws) {
  for (const char* option : {static_cast<const char*>(nullptr), "reseed"}) {
    SCOPED_TRACE(option ? option : "plain");
    CKTmcSetSeed(20261216);
    const std::vector<double> counts = gaussTails(100000, option);
    ASSERT_EQ(counts.size(), 8u);
    EXPECT_GE(counts[0], 90);
    EXPECT_LE(counts[0], 185);
    EXPECT_GE(counts[1], 90);
    EXPECT_LE(counts[1], 185);
    // Beyond 4 sigmas: 3.2 expected a side.
    EXPECT_LE(counts[2] + counts[3], 20);
    EXPECT_EQ(counts[6], 0);
    EXPECT_EQ(counts[7], 0);
  }
}

TEST(Generator, TheSameSeedGivesTheSameDraws) {
  CKTmcSetSeed(42);
  const std::vector<double> first = gaussTails(100000);
  CKTmcSetSeed(42);
  EXPECT_EQ(gaussTails(100000), first);
  CKTmcSetSeed(43);
  EXPECT_NE(gaussTails(100000), first);
}

// Reading the seed drops the cached half of a Gaussian pair, so a run
// started again from a recorded seed draws what the first one drew.
TEST(Generator, ARecordedSeedRepeatsTheSequence) {
  CKTmcSetSeed(7);
  CKTmcNextGauss(); // leaves the pair's other half in the cache
  const std::uint64_t recorded = CKTmcGetSeed();
  std::vector<double> drawn;
  for (int k = 0; k < 5; ++k)
    drawn.push_back(CKTmcNextGauss());
  CKTmcSetSeed(recorded);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(CKTmcNextGauss(), drawn[static_cast<std::size_t>(k)]);
}

TEST(Generator, UniformAndSignDraws) {
  CKTmcSetSeed(99);
  double lowest = 1, highest = -1, signs = 0;
  for (int k = 0; k < 20000; ++k) {
    const double u = CKTmcUniform();
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
    const double s = CKTmcSign();
    EXPECT_TRUE(s == 1 || s == -1);
    signs += s;
  }
  EXPECT_GE(lowest, -1);
  EXPECT_LT(highest, 1);
  EXPECT_LT(lowest, -0.99);
  EXPECT_GT(highest, 0.99);
  EXPECT_LT(std::fabs(signs), 600); // 4.2 standard deviations of 20,000 signs
}

// A sigma count at or below 0 (or too small for any draw to fall inside)
// gives no value instead of looping for ever; a sound count stays in [-1, 1].
TEST(Generator, TruncatedGaussian) {
  for (double sigmas : {0.0, -1.0, 1e-6, std::nan("")})
    EXPECT_TRUE(std::isnan(CKTmcTruncatedGauss(sigmas))) << sigmas;
  CKTmcSetSeed(5);
  double largest = 0;
  for (int k = 0; k < 20000; ++k)
    largest = std::max(largest, std::fabs(CKTmcTruncatedGauss(0.5)));
  EXPECT_LE(largest, 1.0);
  EXPECT_GT(largest, 0.99);
}

} // namespace generator_test
