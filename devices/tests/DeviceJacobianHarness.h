// The shared check of a device model's load over a table of bias points: the
// loads of a circuit that holds only the devices under test are linearised at
// a point (currents leaving each node and the stamped matrix), so that a test
// can hold the stamped Jacobian against central differences of the loaded
// currents, the three precisions against each other, and the AC stamp at zero
// frequency against the DC Jacobian.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devices/tests/PassiveTestCircuit.h"

namespace device_harness {

// Currents leaving the nodes 1..n (index 0 unused) and the n+1 x n+1 matrix.
struct Linearisation {
  int size = 0;
  std::vector<double> current;
  std::vector<double> matrix;
  double g(int row, int column) const { return matrix[static_cast<std::size_t>(row * (size + 1) + column)]; }
};

// The matrix entry (real part) summed over the 80-bit and binary128 cells,
// in 80-bit so that the currents formed from it keep the cells' precision.
inline Real80 matrixEntryWide(Circuit* circuit, int row, int column) {
  if (!circuit->solver->hasElement(circuit->matrix, row, column))
    return 0.0L;
  Real80 value = *circuit->solver->getElement(circuit->matrix, row, column, true);
  if (circuit->precisionMode == PrecisionQuad)
    if (const Quad* cell = circuit->solver->getQuadElement(circuit->matrix, row, column))
      value += static_cast<Real80>(*cell);
  return value;
}
inline double matrixEntry(Circuit* circuit, int row, int column) {
  return static_cast<double>(matrixEntryWide(circuit, row, column));
}

// Loads the circuit at x (equations 1..n) in the DC Newton mode (or `mode`,
// a transient one with the circuit's integration coefficients), again while
// a device still limits its step towards x, and linearises: with the Norton
// form G x - b is the current each node gives to the devices.
inline Linearisation linearise(passive_test::PassiveCircuit& c, const std::vector<double>& x,
                               LoadMode mode = LoadMode(1, 1)) {
  Circuit* circuit = c;
  const bool quad = circuit->precisionMode == PrecisionQuad;
  const int n = circuit->solver->getSize(circuit->matrix);
  for (int i = 1; i <= n; ++i) {
    circuit->solution[i] = x[static_cast<std::size_t>(i)];
    if (quad)
      circuit->solutionQuad[i] = x[static_cast<std::size_t>(i)];
  }
  for (int load = 0; load < 100; ++load) {
    const int before = circuit->nonConvergedCount;
    EXPECT_EQ(loadCircuit(circuit, 1, false, mode), OK);
    if (circuit->nonConvergedCount == before)
      break;
  }
  Linearisation out;
  out.size = n;
  out.current.assign(static_cast<std::size_t>(n) + 1, 0.0);
  out.matrix.assign(static_cast<std::size_t>((n + 1) * (n + 1)), 0.0);
  for (int r = 1; r <= n; ++r) {
    Real80 sum = -circuit->rhs[r] - (quad ? static_cast<Real80>(circuit->rhsQuad[r]) : 0.0L);
    for (int col = 1; col <= n; ++col) {
      const Real80 g = matrixEntryWide(circuit, r, col);
      out.matrix[static_cast<std::size_t>(r * (n + 1) + col)] = static_cast<double>(g);
      sum += g * x[static_cast<std::size_t>(col)];
    }
    out.current[static_cast<std::size_t>(r)] = static_cast<double>(sum);
  }
  return out;
}

// Each stamped entry against the central difference of the loaded currents,
// within `tolerance` relative to the larger of the two or to the largest
// entry of its row (whichever is larger) times 1e-9, plus `floor`, the
// rounding noise of the differences in rows of tiny currents. The difference
// step is `step` relative to the voltage (at least 1 V).
inline void expectJacobianMatchesDifferences(passive_test::PassiveCircuit& c, const std::vector<double>& x,
                                             double tolerance, double floor = 0, LoadMode mode = LoadMode(1, 1),
                                             double step = 1e-7) {
  const Linearisation at = linearise(c, x, mode);
  for (int col = 1; col <= at.size; ++col) {
    const double h = step * std::max(1.0, std::fabs(x[static_cast<std::size_t>(col)]));
    std::vector<double> up = x, down = x;
    up[static_cast<std::size_t>(col)] += h;
    down[static_cast<std::size_t>(col)] -= h;
    const Linearisation plus = linearise(c, up, mode), minus = linearise(c, down, mode);
    for (int r = 1; r <= at.size; ++r) {
      double rowMax = 0;
      for (int k = 1; k <= at.size; ++k)
        rowMax = std::max(rowMax, std::fabs(at.g(r, k)));
      const double difference =
          (plus.current[static_cast<std::size_t>(r)] - minus.current[static_cast<std::size_t>(r)]) / (2 * h);
      const double stamped = at.g(r, col);
      EXPECT_NEAR(stamped, difference,
                  tolerance * std::max(std::fabs(stamped), std::fabs(difference)) + 1e-9 * rowMax + floor)
          << "entry (" << r << ", " << col << ")";
    }
  }
}

// Each entry and current of `got` within `relative` of `base`'s, or within
// `rowRelative` of the largest magnitude in its row of `base` (entries and
// current): for devices whose rows hold terms that cancel.
inline void expectAgreeWithinRows(const Linearisation& got, const Linearisation& base, double relative,
                                  double rowRelative) {
  for (int r = 1; r <= base.size; ++r) {
    double rowMax = std::fabs(base.current[static_cast<std::size_t>(r)]);
    for (int col = 1; col <= base.size; ++col)
      rowMax = std::max(rowMax, std::fabs(base.g(r, col)));
    for (int col = 1; col <= base.size; ++col)
      EXPECT_NEAR(got.g(r, col), base.g(r, col), relative * std::fabs(base.g(r, col)) + rowRelative * rowMax)
          << "entry (" << r << ", " << col << ")";
    EXPECT_NEAR(got.current[static_cast<std::size_t>(r)], base.current[static_cast<std::size_t>(r)],
                relative * std::fabs(base.current[static_cast<std::size_t>(r)]) + rowRelative * rowMax)
        << "row " << r;
  }
}

// The real part of the AC stamp at zero frequency after the small-signal
// refresh at x, against the DC Jacobian at x. The circuit must have been set
// up for an AC job.
inline void expectAcStampAtZeroFrequencyIsTheJacobian(passive_test::PassiveCircuit& c, const std::vector<double>& x) {
  Circuit* circuit = c;
  const Linearisation dc = linearise(c, x);
  ASSERT_EQ(loadCircuit(circuit, 0, false, LoadMode(1, 3)), OK);
  circuit->omega = 0;
  ASSERT_EQ(CKTacLoad(circuit), OK);
  for (int r = 1; r <= dc.size; ++r)
    for (int col = 1; col <= dc.size; ++col) {
      const double ac = circuit->solver->hasElement(circuit->matrix, r, col)
                            ? static_cast<double>(*circuit->solver->getElement(circuit->matrix, r, col, true))
                            : 0.0;
      EXPECT_NEAR(ac, dc.g(r, col), 1e-12 * std::fabs(dc.g(r, col))) << "entry (" << r << ", " << col << ")";
    }
}

} // namespace device_harness
