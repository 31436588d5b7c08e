// The tolerance functions' values: each drawn inside its bounds with the
// spread its tolerance sets, the keys that make two calls one variable or
// two, and the nominal and failing cases.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/MonteCarloGenerator.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/swept/SweepJob.h"
#include "statistics/RandomVariableNames.h"
#include "statistics/RandomVariables.h"
#include "statistics/StatisticalSweeps.h"
#include "testsupport/CircuitWithDevices.h"

namespace tolerance_function_test {

const StatisticalOperations& operations() {
  const StatisticalOperations* installed = CKTstatisticalOperations();
  EXPECT_NE(installed, nullptr);
  return *installed;
}

RandomKeyContext deviceKeys(const char* refdes, const char* lot) {
  RandomKeyContext keys;
  keys.deviceKey = std::string("Refdes:") + refdes + "/Inst:resistor";
  keys.paramKey = std::string("Refdes:") + refdes + "/Inst:resistor/DevParam:r";
  if (lot) {
    keys.lotKey = std::string("Lot:") + lot + "/Inst:resistor";
    keys.lotParamKey = std::string("Lot:") + lot + "/Inst:resistor/DevParam:r";
  }
  keys.termCount = 1;
  return keys;
}

// A call in a recording pass of its own: a fresh draw every time.
using Call = std::function<double(DistributionScope*)>;
double drawOnce(const Call& call) {
  MonteCarloContext pass(true, true);
  RandomKeyContext keys = deviceKeys("R1", "L");
  DistributionScope scope{nullptr, &pass, &keys};
  return call(&scope);
}

Call two(int function, double tolerance) {
  return [=](DistributionScope* s) { return operations().CKTmcTwoArgument(function, tolerance, 0, s); };
}

struct Spread {
  double low, high, mean, deviation;
};

Spread sample(const Call& call, int n) {
  Spread s{1e300, -1e300, 0, 0};
  double sum = 0, squares = 0;
  for (int k = 0; k < n; ++k) {
    const double x = drawOnce(call);
    s.low = std::min(s.low, x);
    s.high = std::max(s.high, x);
    sum += x;
    squares += x * x;
  }
  s.mean = sum / n;
  s.deviation = std::sqrt(squares / n - s.mean * s.mean);
  return s;
}

TEST(ToleranceFunctions, EachDrawnInsideItsBoundsWithItsSpread) {
  const double third = 1.0 / std::sqrt(3.0); // standard deviation of a uniform number in [-1, 1)
  const double ln11 = std::log(1.1);
  struct Case {
    const char* name;
    Call call;
    double low, high;    // bounds of every value
    double mean, sigma;  // expected mean and standard deviation
  } cases[] = {
      {"gauss(0.03)", two(ToleranceGauss, 0.03), 0.9, 1.1, 1, 0.01},
      {"gaussL(0.03)", two(ToleranceGaussL, 0.03), 0.9, 1.1, 1, 0.01},
      {"unif(0.1)", two(ToleranceUnif, 0.1), 0.9, 1.1, 1, 0.1 * third},
      {"unifL(0.1)", two(ToleranceUnifL, 0.1), 0.9, 1.1, 1, 0.1 * third},
      {"WC(0.1)", two(ToleranceWc, 0.1), 0.9, 1.1, 1, 0.1},
      {"WCL(0.1)", two(ToleranceWcL, 0.1), 0.9, 1.1, 1, 0.1},
      // exp(d ln 1.1) with d normal of sigma 1/3: a lognormal.
      {"gaussE(0.1)", two(ToleranceGaussE, 0.1), 0.5, 2, std::exp(ln11 * ln11 / 18),
       std::exp(ln11 * ln11 / 18) * std::sqrt(std::exp(ln11 * ln11 / 9) - 1)},
      {"gaussEL(0.1)", two(ToleranceGaussEL, 0.1), 0.5, 2, std::exp(ln11 * ln11 / 18),
       std::exp(ln11 * ln11 / 18) * std::sqrt(std::exp(ln11 * ln11 / 9) - 1)},
      {"unifE(0.1)", two(ToleranceUnifE, 0.1), 1 / 1.1, 1.1, (1.1 - 1 / 1.1) / (2 * ln11),
       std::sqrt((1.21 - 1 / 1.21) / (4 * ln11) - std::pow((1.1 - 1 / 1.1) / (2 * ln11), 2))},
      {"unifEL(0.1)", two(ToleranceUnifEL, 0.1), 1 / 1.1, 1.1, (1.1 - 1 / 1.1) / (2 * ln11),
       std::sqrt((1.21 - 1 / 1.21) / (4 * ln11) - std::pow((1.1 - 1 / 1.1) / (2 * ln11), 2))},
      {"WCE(0.1)", two(ToleranceWcE, 0.1), 1 / 1.1, 1.1, (1.1 + 1 / 1.1) / 2, (1.1 - 1 / 1.1) / 2},
      {"WCEL(0.1)", two(ToleranceWcEL, 0.1), 1 / 1.1, 1.1, (1.1 + 1 / 1.1) / 2, (1.1 - 1 / 1.1) / 2},
      // Truncated at 3 sigmas: sigma 1/3 of the tolerance times 0.9865.
      {"gausslim(0.1,3)", [](DistributionScope* s) { return operations().CKTmcGausslim(0.1, 3, 0, s); }, 0.9, 1.1,
       1, 0.1 / 3 * 0.98654},
      {"gaussliml(0.1,3)", [](DistributionScope* s) { return operations().CKTmcGaussliml(0.1, 3, 0, s); }, 0.9,
       1.1, 1, 0.1 / 3 * 0.98654},
      {"gausssigma(0.1,2)", [](DistributionScope* s) { return operations().CKTmcGausssigma(0.1, 2, 0, s); }, 0.7,
       1.3, 1, 0.05},
      {"gausssigmal(0.1,2)", [](DistributionScope* s) { return operations().CKTmcGausssigmal(0.1, 2, 0, s); },
       0.7, 1.3, 1, 0.05},
      {"wc2(-0.1,0.2)", [](DistributionScope* s) { return operations().CKTmcWc2(-0.1, 0.2, 0, s, false); }, 0.9,
       1.2, 1.05, 0.15},
      {"wc2L(-0.1,0.2)", [](DistributionScope* s) { return operations().CKTmcWc2(-0.1, 0.2, 0, s, true); }, 0.9,
       1.2, 1.05, 0.15},
      {"unif2(-0.1,0.2)", [](DistributionScope* s) { return operations().CKTmcUnif2(-0.1, 0.2, 0, s, false); },
       0.9, 1.2, 1.05, 0.15 * third},
      {"unif2l(-0.1,0.2)", [](DistributionScope* s) { return operations().CKTmcUnif2(-0.1, 0.2, 0, s, true); },
       0.9, 1.2, 1.05, 0.15 * third},
      {"ud draw(0.2)", [](DistributionScope* s) { return operations().CKTmcUdDraw(0.2, 0, s); }, 0.8, 1.2, 1,
       0.2 * third},
      {"udl draw(0.2)", [](DistributionScope* s) { return operations().CKTmcUdlDraw(0.2, 0, s); }, 0.8, 1.2, 1,
       0.2 * third},
  };
  CKTmcSetSeed(1234);
  const int n = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spread s = sample(c.call, n);
    EXPECT_GE(s.low, c.low - 1e-12); // the sums of the range forms round
    EXPECT_LE(s.high, c.high + 1e-12);
    // Five standard errors of the mean; the deviation within 4 %.
    EXPECT_NEAR(s.mean, c.mean, 5 * c.sigma / std::sqrt(n));
    EXPECT_NEAR(s.deviation, c.sigma, 0.04 * c.sigma);
  }
}

// A sigma count at or below 0 gives no value: the expression's evaluation fails.
TEST(ToleranceFunctions, SigmaCountsAtOrBelowZeroGiveNoValue) {
  for (double sigmas : {0.0, -2.0}) {
    EXPECT_TRUE(std::isnan(drawOnce([=](DistributionScope* s) { return operations().CKTmcGausslim(0.1, sigmas, 0, s); })));
    EXPECT_TRUE(std::isnan(drawOnce([=](DistributionScope* s) { return operations().CKTmcGausslimel(0.1, sigmas, 0, s); })));
    EXPECT_TRUE(std::isnan(drawOnce([=](DistributionScope* s) { return operations().CKTmcGausssigma(0.1, sigmas, 0, s); })));
  }
}

TEST(ToleranceFunctions, KeysNameTheVariables) {
  struct Case {
    const char* what;
    bool lot;
    double key;
    int termCount;
    const char* expected;
  } cases[] = {
      {"device, first call", false, 0, 1, "Refdes:R1/Inst:resistor/DevParam:r"},
      {"device, second call", false, 0, 2, "Refdes:R1/Inst:resistor/DevParam:r/Term:2"},
      {"device, key 3.7", false, 3.7, 1, "Refdes:R1/Inst:resistor/Key:3"},
      {"device, key 0.5 is key 0", false, 0.5, 1, "Refdes:R1/Inst:resistor/Key:0"},
      {"lot", true, 0, 1, "Lot:L/Inst:resistor/DevParam:r"},
      {"lot, key 2", true, 2, 1, "Lot:L/Inst:resistor/Key:2"},
      {"negative key, shared", true, -1, 1, "Key:-1"},
  };
  for (const Case& c : cases) {
    RandomKeyContext keys = deviceKeys("R1", "L");
    keys.termCount = c.termCount;
    DistributionScope scope{nullptr, nullptr, &keys};
    EXPECT_EQ(CKTmcBuildKey(c.lot, c.key, &scope).str(), c.expected) << c.what;
  }
}

// Within one pass every use of a variable gets its value; other devices
// differ, lot variables of one lot and negative keys are shared.
TEST(ToleranceFunctions, OnePassSharesAVariableAmongItsUses) {
  CKTmcSetSeed(77);
  MonteCarloContext pass(true, true);
  RandomKeyContext r1 = deviceKeys("R1", "L"), r2 = deviceKeys("R2", "L"), r3 = deviceKeys("R3", "M");
  DistributionScope s1{nullptr, &pass, &r1}, s2{nullptr, &pass, &r2}, s3{nullptr, &pass, &r3};
  const auto& op = operations();
  const double device1 = op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s1);
  EXPECT_EQ(op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s1), device1);
  EXPECT_NE(op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s2), device1);
  const double lot = op.CKTmcTwoArgument(ToleranceGaussL, 0.1, 0, &s1);
  EXPECT_EQ(op.CKTmcTwoArgument(ToleranceGaussL, 0.1, 0, &s2), lot);
  EXPECT_NE(op.CKTmcTwoArgument(ToleranceGaussL, 0.1, 0, &s3), lot);
  const double global = op.CKTmcTwoArgument(ToleranceGauss, 0.1, -1, &s1);
  EXPECT_EQ(op.CKTmcTwoArgument(ToleranceGauss, 0.1, -1, &s3), global);
  // "unif2" shares the variable of "unif" with the same key: the same deviation.
  const double u = op.CKTmcTwoArgument(ToleranceUnif, 0.1, 5, &s1);
  EXPECT_DOUBLE_EQ(op.CKTmcUnif2(-0.1, 0.1, 5, &s1, false), u);
  RandomVarEntry* entry = pass.keyTable().find(YString("PDF:gauss/Refdes:R1/Inst:resistor/DevParam:r"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->uses->size(), 2u);
}

// A Monte Carlo step of a circuit finds its variables by number: the same
// calls give the values of a recording pass from the same seed (the first use
// of a variable draws, later uses share it, across devices for a lot or a
// negative key). The names are built in the first step only; the next step
// draws again.
TEST(ToleranceFunctions, AMonteCarloStepGivesTheValuesOfARecordingPass) {
  CircuitWithDevices c;
  SWEEPan job(c, 0);
  job.sweepType = SweepTypeMonteCarlo;
  job.iterationCount = 2;
  const std::shared_ptr<SweepIterator> runs = std::make_shared<MonteSweepIterator>(c, nullptr, job);
  RandomKeyContext r1 = deviceKeys("R1", "L"), r2 = deviceKeys("R2", "L");
  const auto& op = operations();
  auto calls = [&](MonteCarloContext& pass, Circuit* circuit) {
    DistributionScope s1{circuit, &pass, &r1}, s2{circuit, &pass, &r2};
    return std::vector<double>{
        op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s1),  op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s2),
        op.CKTmcTwoArgument(ToleranceGaussL, 0.1, 0, &s1), op.CKTmcTwoArgument(ToleranceGaussL, 0.1, 0, &s2),
        op.CKTmcTwoArgument(ToleranceGauss, 0.1, -1, &s1), op.CKTmcTwoArgument(ToleranceGauss, 0.1, -1, &s2),
        op.CKTmcTwoArgument(ToleranceGauss, 0.1, 0, &s1)};
  };
  auto step = [&] {
    MonteCarloContext pass(false, false, 0, YString(), runs);
    return calls(pass, c);
  };
  CKTmcSetSeed(5);
  MonteCarloContext recording(true, true);
  const std::vector<double> recorded = calls(recording, nullptr);
  CKTmcSetSeed(5);
  const std::vector<double> first = step();
  EXPECT_EQ(first, recorded);
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(first[2], first[3]);
  EXPECT_EQ(first[4], first[5]);
  EXPECT_EQ(first[6], first[0]);
  EXPECT_EQ(CKTgetRandomVariableNames(c)->count(), 4) << "one number per variable";
  const std::size_t named = r1.named.size();
  const std::vector<double> second = step();
  EXPECT_NE(second[0], first[0]) << "the next step draws again";
  EXPECT_EQ(second[6], second[0]);
  EXPECT_EQ(r1.named.size(), named) << "the names of the first step are kept";
  EXPECT_EQ(CKTgetRandomVariableNames(c)->count(), 4);
}

// In the nominal step of a sensitivity run "wc2" stays at 1; "unif2" takes
// the middle of its range.
TEST(ToleranceFunctions, NominalStepOfASensitivityRun) {
  MonteCarloContext pass(false, false, 1.0, YString("nominal"), nullptr);
  RandomKeyContext keys = deviceKeys("R1", nullptr);
  DistributionScope scope{nullptr, &pass, &keys};
  EXPECT_EQ(operations().CKTmcWc2(-0.1, 0.2, 0, &scope, false), 1.0);
  EXPECT_DOUBLE_EQ(operations().CKTmcUnif2(-0.1, 0.2, 0, &scope, false), 1.05);
}

} // namespace tolerance_function_test
