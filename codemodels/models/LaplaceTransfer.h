// The numerics of the Laplace transfer block: coefficients in ascending
// powers of s, the operating point, the small-signal gain, and the implicit
// step of the integrator chain (controllable canonical form) that realises
// N(s)/D(s) in transient. One template over the three state precisions; the
// coefficients and the small-signal gain are doubles in all three.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/Precision.h"

namespace sxfer {

// Fills out[0..size) in ascending powers of s from get(k), k = 0..size-1,
// which lists them highest power first when `highestFirst`; coefficient i is
// then divided by f^i unless f is 1.
template <class Get>
void loadCoefficients(int size, bool highestFirst, double f, Get get, double* out) {
  for (int i = 0; i < size; ++i)
    out[i] = get(highestFirst ? size - 1 - i : i);
  if (f == 1.0)
    return;
  double scale = 1.0;
  for (int i = 0; i < size; ++i, scale *= f)
    out[i] /= scale;
}

// The stage values used at the operating point from the initial conditions
// get(j), j = 0..icSize-1, listed from the highest stage down: the last
// min(icSize, n) of them fill the stages from 0 up, the rest are 0.
template <class Real, class Get>
void loadStageIc(int icSize, int n, Get get, Real* stageIc) {
  const int k = icSize < n ? icSize : n;
  for (int j = 0; j < n; ++j)
    stageIc[j] = 0;
  for (int j = 0; j < k; ++j)
    stageIc[k - 1 - j] = static_cast<Real>(get(j));
}

// The block's static record; its arrays follow it in the same allocation.
// stage[i] and stageOld[i] point at stage i's state triple (value, integrand,
// integration scratch) at the present and the previous time point.
template <class Real>
struct TransferBlock {
  double* denCoeff;  // n coefficients, ascending, denormalised
  double* numCoeff;  // m coefficients, ascending, denormalised
  double gain;
  Real* histTerm;    // per stage the part of its new value independent of its integrand
  Real** stage;
  Real* intPartial;  // per stage d value / d integrand
  Real* stageIc;     // stage values at the operating point
  Real** stageOld;
  int numSize;
  int denSize;
  bool usable; // coefficients loaded, with a denominator constant term that is not 0
};

namespace detail {

inline std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Walks the layout of a block for n stages and m numerator coefficients:
// the record, then stage, stageOld, denCoeff, histTerm, intPartial, stageIc
// and numCoeff, each starting at a multiple of its element size. With a
// block it also sets the record's array pointers. Returns the size.
template <class Real>
std::size_t layoutBlock(TransferBlock<Real>* block, int n, int m) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::size_t offset = sizeof(TransferBlock<Real>);
  auto* base = reinterpret_cast<unsigned char*>(block);
  auto place = [&](auto*& field, std::size_t count) {
    using Element = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
    offset = alignUp(offset, sizeof(Element));
    if (block)
      field = reinterpret_cast<Element*>(base + offset);
    offset += count * sizeof(Element);
  };
  Real** stage = nullptr;
  Real** stageOld = nullptr;
  double* denCoeff = nullptr;
  Real* histTerm = nullptr;
  Real* intPartial = nullptr;
  Real* stageIc = nullptr;
  double* numCoeff = nullptr;
  place(stage, nn);
  place(stageOld, nn);
  place(denCoeff, nn);
  place(histTerm, nn);
  place(intPartial, nn);
  place(stageIc, nn);
  place(numCoeff, static_cast<std::size_t>(m));
  if (block) {
    block->stage = stage;
    block->stageOld = stageOld;
    block->denCoeff = denCoeff;
    block->histTerm = histTerm;
    block->intPartial = intPartial;
    block->stageIc = stageIc;
    block->numCoeff = numCoeff;
    block->numSize = m;
    block->denSize = n;
  }
  return offset;
}

} // namespace detail

// Bytes of the block for n stages and m numerator coefficients.
template <class Real>
std::size_t blockBytes(int n, int m) {
  return detail::layoutBlock<Real>(nullptr, n, m);
}

// Lays the block out in `memory` (blockBytes long, 16-byte aligned) and
// returns its record; the arrays are left to the caller to fill.
template <class Real>
TransferBlock<Real>* placeBlock(void* memory, int n, int m) {
  auto* block = static_cast<TransferBlock<Real>*>(memory);
  detail::layoutBlock<Real>(block, n, m);
  return block;
}

template <class Real>
struct TransferOutput {
  Real output;
  Real partial; // d output / d input
};

// The operating point for the input u0: with initial conditions given the
// output is stageIc[0] * numCoeff[0] and does not follow the input; otherwise
// the DC gain applies. The stage triples at both time points receive the DC
// stage values, the last stage the value that satisfies the highest stage's
// equation, so that the first transient step starts in balance.
template <class Real>
TransferOutput<Real> operatingPoint(TransferBlock<Real>& b, Real u0, bool icGiven) {
  const int n = b.denSize;
  TransferOutput<Real> result;
  if (icGiven) {
    result.output = b.stageIc[0] * static_cast<Real>(b.numCoeff[0]);
    result.partial = 0;
  } else {
    const Real g0 = static_cast<Real>(b.numCoeff[0]) / static_cast<Real>(b.denCoeff[0]) * static_cast<Real>(b.gain);
    result.output = g0 * u0;
    result.partial = g0;
    b.stageIc[0] = static_cast<Real>(b.gain) / static_cast<Real>(b.denCoeff[0]) * u0;
  }
  Real balance = u0 * static_cast<Real>(b.gain);
  for (int i = 0; i + 1 < n; ++i) {
    b.stage[i][0] = b.stageOld[i][0] = b.stageIc[i];
    if (i >= 1)
      b.stage[i - 1][1] = b.stageOld[i - 1][1] = b.stageIc[i];
    balance -= b.stageIc[i] * static_cast<Real>(b.denCoeff[i]);
  }
  // With no initial conditions the stages above 0 are at rest: the balance
  // is then 0 up to rounding, and 0 is what it stands for.
  const Real x = !icGiven && n > 1 ? Real(0) : balance / static_cast<Real>(b.denCoeff[n - 1]);
  b.stage[n - 1][0] = b.stageOld[n - 1][0] = x;
  if (n > 1)
    b.stage[n - 2][1] = b.stageOld[n - 2][1] = x;
  return result;
}

// gain * N(j omega) / D(j omega).
inline std::complex<double> smallSignalGain(const double* num, int m, const double* den, int n, double gain,
                                            double omega) {
  auto evaluate = [omega](const double* c, int size, double scale) {
    std::complex<double> sum = 0.0;
    std::complex<double> power = 1.0; // (j omega)^i
    for (int i = 0; i < size; ++i, power *= std::complex<double>(0.0, omega))
      sum += c[i] * scale * power;
    return sum;
  };
  const std::complex<double> numerator = evaluate(num, m, gain);
  const std::complex<double> denominator = evaluate(den, n, 1.0);
  const double magnitude = std::abs(numerator) / std::abs(denominator);
  const double phase = std::arg(numerator) - std::arg(denominator);
  return std::polar(magnitude, phase);
}

// One transient evaluation for the input u0. integrate(integrand, triple,
// partial) integrates a stage: it sets the stage's value from its history
// and the integrand and hands back d value / d integrand. Each stage is first
// integrated with the integrand of the previous time point, which splits its
// new value into b[i] * integrand - h[i]; the highest stage's equation
// sum(denCoeff[i] x(i)) = u0 * gain then gives x(n-1), and the chain is
// solved back down. The result is exact for the linear system, so its partial
// is the true d output / d input.
template <class Real, class Integrate>
TransferOutput<Real> transientStep(TransferBlock<Real>& blk, Real u0, Integrate&& integrate) {
  const int n = blk.denSize;
  const int m = blk.numSize;
  Real* h = blk.histTerm;
  Real* b = blk.intPartial;
  const Real u = u0 * static_cast<Real>(blk.gain);
  h[n - 1] = -u;
  Real c = -static_cast<Real>(blk.denCoeff[0]);
  for (int i = 0; i + 1 < n; ++i) {
    const Real integrand = blk.stageOld[i + 1][0];
    integrate(integrand, blk.stage[i], b[i]);
    h[i] = b[i] * integrand - blk.stage[i][0];
    h[n - 1] += h[i] * c;
    c = c * b[i] - static_cast<Real>(blk.denCoeff[i + 1]);
  }
  blk.stage[n - 1][0] = h[n - 1] / c;
  if (n > 1)
    blk.stage[n - 2][1] = blk.stage[n - 1][0];
  Real d = -1 / c;
  Real e = n == m ? d * static_cast<Real>(blk.numCoeff[m - 1]) : Real(0);
  for (int i = n - 2; i >= 0; --i) {
    blk.stage[i][0] = b[i] * blk.stage[i + 1][0] - h[i];
    if (i > 0)
      blk.stage[i - 1][1] = blk.stage[i][0];
    d *= b[i];
    if (i < m)
      e += d * static_cast<Real>(blk.numCoeff[i]);
  }
  Real y = 0;
  for (int i = 0; i < m; ++i)
    y += blk.stage[i][0] * static_cast<Real>(blk.numCoeff[i]);
  return {y, e * static_cast<Real>(blk.gain)};
}

} // namespace sxfer
