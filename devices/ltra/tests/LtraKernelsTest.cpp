// The lossy line's mathematics: the special functions against the library's,
// the interpolation weights and the straight-line test, the kernel
// coefficients against the convolution they stand for, the lossless limit
// of the RLC kernels, and the largest safe step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "devices/ltra/LtraKernels.h"

namespace {

// The first argument is the exponent of the decaying factor and the second the Bessel argument, so
// passing x twice gives exp(-x) I(x). The points 3.7 and 3.8 straddle 3.75, where the well-known
// polynomial fits of I0 and I1 change form.
TEST(LtraSpecialFunctions, AgreeWithTheLibraryWithinTheirPolynomialAccuracy) {
  for (double x : {0.0, 0.1, 1.0, 3.7, 3.8, 10.0, 50.0}) {
    SCOPED_TRACE(x);
    const double i0 = std::cyl_bessel_i(0.0, x), i1 = std::cyl_bessel_i(1.0, x);
    EXPECT_NEAR(ltraExpI0(x, x), std::exp(-x) * i0, 5e-7 * std::exp(-x) * i0);
    // I1(0) is 0, which takes the relative bound to zero; the added 1e-300 keeps it positive
    // there.
    EXPECT_NEAR(ltraExpI1(x, x), std::exp(-x) * i1, 5e-7 * std::exp(-x) * i1 + 1e-300);
    EXPECT_NEAR(ltraExpI1(x, -x), -ltraExpI1(x, x), 1e-300) << "I1 is odd";
    // The reference value would be 0 / 0 at x = 0, so the limit 1/2 is checked by itself after the
    // loop.
    if (x > 0) {
      EXPECT_NEAR(ltraExpI1OverX(x, x), std::exp(-x) * i1 / x, 5e-7 * std::exp(-x) * i1 / x);
    }
  }
  EXPECT_EQ(ltraExpI1OverX(0, 0), 0.5);
  // The bound is absolute: at z = 6 it only asks for a result within 1.3e-7 of zero.
  for (double z : {-2.0, -0.3, 0.0, 0.5, 1.0, 3.0, 6.0})
    EXPECT_NEAR(ltraErfc(z), std::erfc(z), 1.3e-7) << z;
}

TEST(LtraWeights, LagrangeAndLinearWeights) {
  // The nines mark untouched entries, so a weight that was not written shows up in the comparison.
  double q[3] = {9, 9, 9};
  EXPECT_EQ(ltraQuadWeights(2, 1, 2, 4, q), 0);
  EXPECT_EQ((std::vector<double>{q[0], q[1], q[2]}), (std::vector<double>{0, 1, 0}));
  // The weights reproduce a quadratic.
  ASSERT_EQ(ltraQuadWeights(2.5, 1, 2, 4, q), 0);
  // At 2.5 the weights are -0.25, 1.125 and 0.125; with the squares of 1, 2 and 4 they give -0.25
  // + 4.5 + 2 = 6.25.
  EXPECT_NEAR(q[0] * 1 + q[1] * 4 + q[2] * 16, 6.25, 1e-14);
  q[0] = 9;
  EXPECT_EQ(ltraQuadWeights(3, 1, 1, 4, q), 1);
  EXPECT_EQ(q[0], 9) << "coinciding times write nothing";
  double l[2] = {9, 9};
  EXPECT_EQ(ltraLinWeights(1.25, 1, 2, l), 0);
  EXPECT_DOUBLE_EQ(l[0], 0.75);
  EXPECT_DOUBLE_EQ(l[1], 0.25);
  EXPECT_EQ(ltraLinWeights(1, 2, 2, l), 1);
}

TEST(LtraWeights, StraightLineTest) {
  // The arguments are three points as x, y pairs: (0, 1), (1, 2) and (3, 4) lie on y = x + 1, and
  // the next case lifts the middle one to 3.
  EXPECT_TRUE(ltraOnStraightLine(0, 1, 1, 2, 3, 4, 1e-3, 1e-12));
  EXPECT_FALSE(ltraOnStraightLine(0, 1, 1, 3, 3, 4, 1e-3, 1e-12));
  EXPECT_TRUE(ltraOnStraightLine(0, 1, 1, 1.0005, 3, 1, 1e-3, 1e-12)) << "within the relative tolerance";
}

// Stored times (not evenly spaced) and the present time.
const std::vector<double> kTimes = {0, 0.3e-9, 0.5e-9, 1.1e-9, 1.4e-9, 2.0e-9, 2.2e-9, 3.1e-9};
constexpr double kNow = 3.5e-9;

// The sine gives each interval a different slope, so a coefficient assigned to the wrong interval
// changes the sum.
double input(double t) { return std::sin(1e9 * t) + 0.3 * t * 1e9; }

// The convolution the coefficients stand for: each interval's slope times
// the kernel integral across it, up to the present time.
double exactConvolution(const std::function<double(double)>& kernelIntegral) {
  double sum = 0;
  std::vector<double> t = kTimes;
  // The present time closes the last interval, 3.1 ns to 3.5 ns. Its term needs the kernel
  // integral at age 0, so each function passed in must be defined there.
  t.push_back(kNow);
  for (std::size_t k = 1; k < t.size(); ++k)
    sum += (input(t[k]) - input(t[k - 1])) / (t[k] - t[k - 1]) *
           (kernelIntegral(kNow - t[k - 1]) - kernelIntegral(kNow - t[k]));
  return sum;
}

// A constant offset has no slope and adds nothing to exactConvolution, so this side also works on
// differences from the first stored value. That makes the term of point 0 zero, and the loop
// starts at 1.
double fromCoefficients(double first, const YVector<double>& coefficients) {
  const int n = static_cast<int>(kTimes.size()) - 1;
  double sum = first * (input(kNow) - input(kTimes[0]));
  for (int k = 1; k <= n; ++k)
    sum += coefficients[k] * (input(kTimes[k]) - input(kTimes[0]));
  return sum;
}

// A zero-filled model record, as the device's records are made, with lists.
struct ModelRecord {
  ModelRecord() {
    // The record points into this same object, so a copied ModelRecord would still use the lists
    // of its source.
    model().coeffs = &lists;
    // The lists need a slot for each stored point before a kernel function fills them; 64 is ample
    // for the eight in kTimes.
    for (YVector<double>* list : {&lists.h1, &lists.h2, &lists.h3})
      list->resize(64);
  }
  LTRAmodel& model() { return *reinterpret_cast<LTRAmodel*>(bytes); }
  alignas(64) unsigned char bytes[sizeof(LTRAmodel)] = {};
  LtraKernelLists lists;
};

TEST(LtraKernels, RcCoefficientsAreTheConvolutionByParts) {
  ModelRecord record;
  LTRAmodel& model = record.model();
  const LtraKernelLists& lists = record.lists;
  model.cOverR = 1e-12;
  // rcLenSq is a time, comparable here with the ages of 0.4 ns to 3.5 ns, so the line's length
  // matters across the history.
  model.rcLenSq = 1e-9;
  ltraRcKernels(model, kTimes.data(), static_cast<int>(kTimes.size()) - 1, kNow);
  const auto k = [&](double h) { return ltraRcKernelValues(h, model.cOverR, model.rcLenSq); };
  EXPECT_NEAR(fromCoefficients(model.h1First, lists.h1), exactConvolution([&](double h) { return k(h).k1; }), 1e-15);
  EXPECT_NEAR(fromCoefficients(model.h2First, lists.h2), exactConvolution([&](double h) { return k(h).k2; }), 1e-12);
  EXPECT_NEAR(fromCoefficients(model.h3First, lists.h3), exactConvolution([&](double h) { return k(h).k3; }), 1e-15);
}

TEST(LtraKernels, RlcH1CoefficientsAreTheConvolutionByParts) {
  ModelRecord record;
  LTRAmodel& model = record.model();
  const LtraKernelLists& lists = record.lists;
  model.td = 1e-9;
  model.alpha = model.beta = 2e8;
  ltraRlcKernels(model, kTimes.data(), static_cast<int>(kTimes.size()) - 1, kNow);
  EXPECT_NEAR(fromCoefficients(model.h1First, lists.h1),
              exactConvolution([&](double h) { return ltraH1(h, model.beta); }), 1e-12);
  // 3.5 ns - 2.2 ns > 1 ns >= 3.5 ns - 3.1 ns: the last point more than a delay back.
  EXPECT_EQ(model.auxIndex, 6);
}

// Alpha and beta keep the zeros of the fresh record, which is the lossless case. The present
// change then passes with weight 1 and earlier ones leave nothing.
TEST(LtraKernels, WithoutLossTheRlcKernelsAreThoseOfALosslessLine) {
  ModelRecord record;
  LTRAmodel& model = record.model();
  const LtraKernelLists& lists = record.lists;
  model.td = 1e-9;
  ltraRlcKernels(model, kTimes.data(), static_cast<int>(kTimes.size()) - 1, kNow);
  EXPECT_DOUBLE_EQ(model.h1First, 1.0);
  EXPECT_EQ(model.h2First, 0.0);
  EXPECT_EQ(model.h3First, 0.0);
  for (std::size_t k = 1; k < kTimes.size(); ++k) {
    EXPECT_EQ(lists.h1[k], 0.0);
    EXPECT_EQ(lists.h2[k], 0.0);
    EXPECT_EQ(lists.h3[k], 0.0);
  }
  // An age of 3 ns is well past the 1 ns delay, so these zeros come from the missing loss and not
  // from a wave yet to arrive.
  EXPECT_EQ(ltraH2(3e-9, 1e-9, 0, 0), 0.0);
  EXPECT_EQ(ltraH3(3e-9, 1e-9, 0, 0), 0.0);
}

TEST(LtraKernels, TheLargestSafeStepKeepsH2NearlyStraight) {
  ModelRecord record;
  LTRAmodel& model = record.model();
  model.td = 1e-9;
  model.alpha = model.beta = 1e8;
  // Both tolerances must be set before the call, and the straight-line check at the end repeats
  // the same pair.
  model.compactrel = 1e-3;
  model.compactabs = 1e-12;
  const double step = ltraMaxSafeStep(model);
  EXPECT_GT(step, 0.0);
  EXPECT_LT(step, 9 * model.td);
  // The step counts from the delay, where h2 begins: the chord runs from age td to td + step, and
  // the kernel is compared with it halfway.
  const double xb = model.td + step, xm = model.td + step / 2;
  EXPECT_TRUE(ltraOnStraightLine(xb, ltraH2(xb, 1e-9, 1e8, 1e8), xm, ltraH2(xm, 1e-9, 1e8, 1e8), model.td,
                                 ltraH2(model.td, 1e-9, 1e8, 1e8), 1e-3, 1e-12));
}

} // namespace
