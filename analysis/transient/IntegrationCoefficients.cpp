// Integration coefficients in 80-bit arithmetic. The Gear coefficients solve
// the backward-difference conditions over the step history by an LU
// factorisation without pivoting.
#include "analysis/transient/IntegrationCoefficients.h"

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"

namespace {

constexpr int kTrapezoidal = 1;
constexpr int kGear = 2;
constexpr int kMaxGearOrder = 6;

// Finds the n + 1 coefficients from n + 1 conditions: they sum to zero, their sum weighted by
// distance back in units of h is -1/h, and the higher powers up to n vanish. At order 1 with ratio
// 1 this gives 1/h and -1/h.
void gearCoefficients(Circuit* circuit, int n) {
  const Real80 h = circuit->timeStep;
  Real80 b[kMaxGearOrder + 1] = {};
  Real80 m[kMaxGearOrder + 1][kMaxGearOrder + 1] = {};
  b[1] = -1.0L / h;
  for (int k = 0; k <= n; ++k)
    m[0][k] = 1.0L;
  Real80 t = 0;
  for (int i = 1; i <= n; ++i) {
    // Distance from the new point back to the i-th earlier one, so column i holds the powers of
    // that distance.
    t += circuit->previousSteps[i - 1];
    const Real80 ratio = t / h;
    Real80 power = 1.0L;
    for (int j = 1; j <= n; ++j) {
      power *= ratio;
      m[j][i] = power;
    }
  }
  // Elimination can start at row 1 because column 0 is already zero below row 0. The multipliers
  // stay in the lower triangle for the pass over b.
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      m[j][i] /= m[i][i];
      for (int k = i + 1; k <= n; ++k)
        m[j][k] -= m[j][i] * m[i][k];
    }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      b[j] -= m[j][i] * b[i];
  b[n] /= m[n][n];
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j <= n; ++j)
      b[i] -= m[i][j] * b[j];
    b[i] /= m[i][i];
  }
  // Copies all seven entries so that those above order n become zero instead of keeping values
  // from a higher order.
  for (int k = 0; k <= kMaxGearOrder; ++k)
    circuit->integCoeffs[k] = b[k];
}

} // namespace

int CKTcomputeIntegCoeffs(Circuit* circuit) {
  const int order = circuit->integOrder;
  if (circuit->integMethod == kTrapezoidal) {
    const Real80 h = circuit->timeStep;
    if (order == 1) {
      circuit->integCoeffs[0] = 1.0L / h;
      circuit->integCoeffs[1] = -1.0L / h;
    } else if (order == 2) {
      circuit->integCoeffs[0] = (1.0L / h) * 2.0L;
      circuit->integCoeffs[1] = 1.0L;
    } else {
      return E_ORDER;
    }
    return OK;
  }
  if (circuit->integMethod == kGear) {
    if (order < 1 || order > kMaxGearOrder)
      return E_ORDER;
    gearCoefficients(circuit, order);
    return OK;
  }
  return E_METHOD;
}
