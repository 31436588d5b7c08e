// The Laplace transfer block's numerics: coefficient loading, the operating
// point, the small-signal gain and the transient integrator chain against
// closed-form responses, in the three precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "codemodels/models/LaplaceTransfer.h"

namespace LaplaceTransferTest {

using sxfer::TransferBlock;

// A block over two state vectors (present and previous time point) with a
// trapezoidal integration of fixed step, as the transient's services give it.
template <class Real>
struct BlockFixture {
  BlockFixture(std::vector<double> num, std::vector<double> den, double gain)
      : memory(sxfer::blockBytes<Real>(int(den.size()), int(num.size())) / 16 + 1),
        now(3 * den.size(), Real(0)), old(3 * den.size(), Real(0)) {
    const int n = int(den.size());
    const int m = int(num.size());
    block = sxfer::placeBlock<Real>(memory.data(), n, m);
    sxfer::loadCoefficients(n, false, 1.0, [&](int k) { return den[k]; }, block->denCoeff);
    sxfer::loadCoefficients(m, false, 1.0, [&](int k) { return num[k]; }, block->numCoeff);
    block->gain = gain;
    for (int i = 0; i < n; ++i) {
      block->stage[i] = &now[3 * i];
      block->stageOld[i] = &old[3 * i];
      block->stageIc[i] = 0;
    }
  }

  sxfer::TransferOutput<Real> step(Real u0) {
    return sxfer::transientStep(*block, u0, [this](Real integrand, Real* triple, Real& partial) {
      const std::size_t i = std::size_t(triple - now.data());
      const Real a0 = Real(2) / Real(h);
      const Real history = -a0 * old[i] - old[i + 1];
      triple[0] = (integrand - history) / a0;
      triple[1] = integrand;
      partial = 1 / a0;
    });
  }
  void accept() { old = now; }

  struct alignas(16) Chunk {
    unsigned char bytes[16];
  };
  std::vector<Chunk> memory;
  std::vector<Real> now;
  std::vector<Real> old;
  TransferBlock<Real>* block = nullptr;
  double h = 1e-3;
};

TEST(LaplaceTransfer, CoefficientsAscendingAndDenormalised) {
  const struct {
    std::vector<double> given;
    bool highestFirst;
    double f;
    std::vector<double> loaded;
  } cases[] = {
      {{2, 0, 1}, true, 1.0, {1, 0, 2}},          // 2s^2 + 1 written highest power first
      {{1, 1}, true, 1.0, {1, 1}},
      {{1, 3, 8}, false, 2.0, {1, 1.5, 2}},       // coefficient i over 2^i
      {{4, 8, 16}, true, 4.0, {16, 2, 0.25}},
      {{5}, true, 10.0, {5}},
  };
  for (const auto& c : cases) {
    std::vector<double> out(c.given.size());
    sxfer::loadCoefficients(int(c.given.size()), c.highestFirst, c.f, [&](int k) { return c.given[k]; }, out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_DOUBLE_EQ(out[i], c.loaded[i]) << "case " << &c - cases << " coefficient " << i;
  }
}

TEST(LaplaceTransfer, StageInitialConditionsFromTheHighestStageDown) {
  const struct {
    std::vector<double> ic;
    int n;
    std::vector<double> stageIc;
  } cases[] = {
      {{3, 2, 1}, 3, {1, 2, 3}},
      {{7}, 3, {7, 0, 0}},
      {{5, 4, 3, 2}, 2, {4, 5}},
      {{}, 2, {0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<double> out(std::size_t(c.n), -1.0);
    sxfer::loadStageIc<double>(int(c.ic.size()), c.n, [&](int j) { return c.ic[j]; }, out.data());
    EXPECT_EQ(out, c.stageIc) << "case " << &c - cases;
  }
}

TEST(LaplaceTransfer, BlockArraysAlignedAndDisjoint) {
  for (int n : {1, 2, 5}) {
    const std::size_t bytes = sxfer::blockBytes<Real80>(n, n);
    std::vector<BlockFixture<Real80>::Chunk> memory(bytes / 16 + 1);
    auto* b = sxfer::placeBlock<Real80>(memory.data(), n, n);
    const auto at = [&](const void* p) { return std::size_t(static_cast<const unsigned char*>(p) -
                                                            reinterpret_cast<const unsigned char*>(b)); };
    EXPECT_EQ(at(b->histTerm) % 16, 0u);
    EXPECT_EQ(at(b->intPartial) % 16, 0u);
    EXPECT_EQ(at(b->stageIc) % 16, 0u);
    EXPECT_GE(at(b->stageOld), at(b->stage) + n * sizeof(void*));
    EXPECT_GE(at(b->denCoeff), at(b->stageOld) + n * sizeof(void*));
    EXPECT_GE(at(b->histTerm), at(b->denCoeff) + n * sizeof(double));
    EXPECT_GE(at(b->intPartial), at(b->histTerm) + n * sizeof(Real80));
    EXPECT_GE(at(b->stageIc), at(b->intPartial) + n * sizeof(Real80));
    EXPECT_GE(at(b->numCoeff), at(b->stageIc) + n * sizeof(Real80));
    EXPECT_EQ(at(b->numCoeff) + n * sizeof(double), bytes);
    EXPECT_EQ(b->denSize, n);
    EXPECT_EQ(b->numSize, n);
  }
}

// Magnitude and phase of gain * N(j w) / D(j w) against closed forms.
TEST(LaplaceTransfer, SmallSignalGainOfFirstAndSecondOrder) {
  const double tau = 1e-3;
  const double lowPassNum[] = {1};
  const double lowPassDen[] = {1, tau};
  const double w0 = 2 * std::numbers::pi * 1e3;
  const double zeta = 0.25;
  const double secondNum[] = {w0 * w0};
  const double secondDen[] = {w0 * w0, 2 * zeta * w0, 1};
  const double highPassNum[] = {0, tau};
  for (double w : {1.0, 100.0, 1e3, 1e4, 1e6}) {
    const std::complex<double> g = sxfer::smallSignalGain(lowPassNum, 1, lowPassDen, 2, 3.0, w);
    EXPECT_NEAR(std::abs(g), 3.0 / std::hypot(1.0, w * tau), 1e-12) << w;
    EXPECT_NEAR(std::arg(g), -std::atan(w * tau), 1e-12) << w;
    const std::complex<double> hp = sxfer::smallSignalGain(highPassNum, 2, lowPassDen, 2, 1.0, w);
    EXPECT_NEAR(std::abs(hp), w * tau / std::hypot(1.0, w * tau), 1e-12) << w;
    EXPECT_NEAR(std::arg(hp), std::numbers::pi / 2 - std::atan(w * tau), 1e-12) << w;
  }
  for (double f : {10.0, 500.0, 1e3, 2e3, 1e5}) {
    const double w = 2 * std::numbers::pi * f;
    const std::complex<double> g = sxfer::smallSignalGain(secondNum, 1, secondDen, 3, 1.0, w);
    const double re = w0 * w0 - w * w;
    const double im = 2 * zeta * w0 * w;
    EXPECT_NEAR(std::abs(g), w0 * w0 / std::hypot(re, im), 1e-9) << f;
    EXPECT_NEAR(std::arg(g), -std::atan2(im, re), 1e-12) << f;
  }
  // At resonance the magnitude is 1 / (2 zeta) and the phase -90 degrees.
  const std::complex<double> peak = sxfer::smallSignalGain(secondNum, 1, secondDen, 3, 1.0, w0);
  EXPECT_NEAR(std::abs(peak), 1 / (2 * zeta), 1e-12);
  EXPECT_NEAR(std::arg(peak), -std::numbers::pi / 2, 1e-12);
}

TEST(LaplaceTransfer, OperatingPointAppliesTheDcGain) {
  // 3 (s + 2) / (s^2 + 4 s + 8) at u0 = 0.5: DC gain 3 * 2 / 8.
  BlockFixture<double> f({2, 1}, {8, 4, 1}, 3.0);
  const auto dc = sxfer::operatingPoint(*f.block, 0.5, false);
  EXPECT_DOUBLE_EQ(dc.output, 0.75 * 0.5);
  EXPECT_DOUBLE_EQ(dc.partial, 0.75);
  // x0 = gain u0 / d0 at rest; the higher stages are 0 in both vectors.
  EXPECT_DOUBLE_EQ(f.now[0], 3.0 * 0.5 / 8);
  EXPECT_DOUBLE_EQ(f.old[0], 3.0 * 0.5 / 8);
  EXPECT_EQ(f.now[3], 0.0);
  EXPECT_EQ(f.now[6], 0.0);
  EXPECT_EQ(f.now[1], 0.0); // derivative of stage 0
  // The small-signal gain at zero frequency is the DC partial.
  EXPECT_DOUBLE_EQ(sxfer::smallSignalGain(f.block->numCoeff, 2, f.block->denCoeff, 3, 3.0, 0.0).real(), dc.partial);
}

TEST(LaplaceTransfer, OperatingPointWithInitialConditions) {
  // 1 / (s^2 + 3 s + 2) with x0 = 2, x1 = 5 and u0 = 1: the output is
  // x0 * n0 whatever the input, and the last stage balances the equation:
  // x2 = (u0 - 2 * x0 - 3 * x1) / 1.
  BlockFixture<double> f({1}, {2, 3, 1}, 1.0);
  const double ic[] = {5, 2}; // highest stage first
  sxfer::loadStageIc<double>(2, 3, [&](int j) { return ic[j]; }, f.block->stageIc);
  const auto dc = sxfer::operatingPoint(*f.block, 1.0, true);
  EXPECT_DOUBLE_EQ(dc.output, 2.0);
  EXPECT_EQ(dc.partial, 0.0);
  EXPECT_DOUBLE_EQ(f.now[0], 2.0);
  EXPECT_DOUBLE_EQ(f.now[3], 5.0);
  EXPECT_DOUBLE_EQ(f.now[6], 1.0 - 4.0 - 15.0);
  EXPECT_DOUBLE_EQ(f.now[1], 5.0);  // derivative of stage 0 = x1
  EXPECT_DOUBLE_EQ(f.now[4], -18.0); // derivative of stage 1 = x2
  EXPECT_DOUBLE_EQ(f.old[6], -18.0);
}

// A pure gain: n = m = 1 gives gain * u0 * n0 / d0 in every analysis.
TEST(LaplaceTransfer, PureGainInEveryAnalysis) {
  BlockFixture<double> f({6}, {4}, 2.0);
  EXPECT_DOUBLE_EQ(sxfer::operatingPoint(*f.block, 0.5, false).output, 1.5);
  const auto tran = f.step(0.5);
  EXPECT_DOUBLE_EQ(tran.output, 1.5);
  EXPECT_DOUBLE_EQ(tran.partial, 3.0);
  const double num[] = {6};
  const double den[] = {4};
  EXPECT_EQ(sxfer::smallSignalGain(num, 1, den, 1, 2.0, 1e3), std::complex<double>(3.0, 0.0));
}

// Step responses: from rest at u0 = 0, the input 1 from the first time point
// on. The trapezoidal rule sees the step halfway through the first interval,
// so the closed forms are compared at t - h/2.
template <class Real, class Closed>
void expectStepResponse(std::vector<double> num, std::vector<double> den, double gain, double h, int steps,
                        Closed closed, double tolerance) {
  BlockFixture<Real> f(std::move(num), std::move(den), gain);
  f.h = h;
  sxfer::operatingPoint(*f.block, Real(0), false);
  f.accept();
  for (int k = 1; k <= steps; ++k) {
    const auto out = f.step(Real(1));
    f.accept();
    if (k % (steps / 10) == 0) {
      EXPECT_NEAR(double(out.output), closed(k * h - h / 2), tolerance) << "t = " << k * h;
    }
  }
}

TEST(LaplaceTransfer, StepResponsesMatchClosedForms) {
  const double tau = 1e-3;
  expectStepResponse<double>({1}, {1, tau}, 2.0, tau / 1000, 5000,
                             [&](double t) { return 2.0 * (1 - std::exp(-t / tau)); }, 1e-6);
  // High-pass s tau / (1 + s tau): the output jumps to 1 and decays.
  expectStepResponse<double>({0, tau}, {1, tau}, 1.0, tau / 1000, 5000,
                             [&](double t) { return std::exp(-t / tau); }, 1e-6);
  // w0^2 / (s^2 + 2 zeta w0 s + w0^2), underdamped.
  const double w0 = 2 * std::numbers::pi * 1e3;
  const double zeta = 0.25;
  const double wd = w0 * std::sqrt(1 - zeta * zeta);
  expectStepResponse<double>({w0 * w0}, {w0 * w0, 2 * zeta * w0, 1}, 1.0, 1e-7, 30000,
                             [&](double t) {
                               return 1 - std::exp(-zeta * w0 * t) *
                                              (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
                             },
                             1e-5);
}

// Within one time point every call starts from the same history, so repeated
// calls agree, and the partial is the exact slope of output over input.
TEST(LaplaceTransfer, PartialIsTheSlopeOfTheStep) {
  BlockFixture<double> f({3, 1, 2}, {1, 0.5, 0.25}, 1.5);
  sxfer::operatingPoint(*f.block, 0.2, false);
  f.accept();
  f.step(1.0);
  f.accept();
  const auto a = f.step(0.7);
  const auto b = f.step(0.9);
  const auto again = f.step(0.7);
  EXPECT_DOUBLE_EQ(again.output, a.output);
  EXPECT_NEAR(a.partial, (b.output - a.output) / 0.2, 1e-9 * std::fabs(a.partial));
  EXPECT_DOUBLE_EQ(a.partial, b.partial);
}

// The same block in the three precisions: 80-bit and binary128 agree with
// double to double rounding, and binary128 agrees with 80-bit to 80-bit
// rounding.
TEST(LaplaceTransfer, PrecisionsAgree) {
  const std::vector<double> num{1, 0.3};
  const std::vector<double> den{1, 1.2e-3, 4e-7};
  BlockFixture<double> d(num, den, 1.0);
  BlockFixture<Real80> e(num, den, 1.0);
  BlockFixture<Quad> q(num, den, 1.0);
  d.h = e.h = q.h = 1e-5;
  sxfer::operatingPoint(*d.block, 0.0, false);
  sxfer::operatingPoint(*e.block, Real80(0), false);
  sxfer::operatingPoint(*q.block, Quad(0), false);
  d.accept();
  e.accept();
  q.accept();
  for (int k = 1; k <= 300; ++k) {
    const double u = std::sin(k * 0.05);
    const auto yd = d.step(u);
    const auto ye = e.step(Real80(u));
    const auto yq = q.step(Quad(u));
    d.accept();
    e.accept();
    q.accept();
    const Real80 scale = std::fabs(Real80(yq.output)) + 1;
    EXPECT_LT(std::fabs(Real80(yd.output) - Real80(yq.output)), 1e-13L * scale) << k;
    EXPECT_LT(std::fabs(ye.output - Real80(yq.output)), 1e-16L * scale) << k;
    EXPECT_LT(std::fabs(Real80(yd.partial) - Real80(yq.partial)), 1e-13L * std::fabs(Real80(yq.partial))) << k;
  }
}

} // namespace LaplaceTransferTest
