// Test systems for the Kundert matrix tests: sparse real and complex systems
// (random, and resistor networks with voltage-source branches as in modified
// nodal analysis) and a dense binary128 reference solve to check against.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernel/Precision.h"
#include "testsupport/DenseSolve.h"

namespace kundert_test {

// One matrix entry in external numbering (1-based); imag is used by complex systems.
struct Stamp {
  int row;
  int col;
  double value;
  double imag;
};

struct System {
  int n = 0;
  std::vector<Stamp> stamps;
  std::vector<double> rhs;     // 1..n, entry 0 unused
  std::vector<double> rhsImag; // 1..n, entry 0 unused
};

// Random sparse system with about `perRow` off-diagonal entries per row and
// diagonal entries of `diagonal` plus a random part in [-1, 1).
inline System randomSystem(int n, int perRow, unsigned seed, bool complex, double diagonal = 4.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> index(1, n);
  System s;
  s.n = n;
  for (int i = 1; i <= n; ++i) {
    s.stamps.push_back({i, i, diagonal + value(gen), complex ? value(gen) : 0.0});
    for (int k = 0; k < perRow; ++k) {
      const int j = index(gen);
      if (j != i)
        s.stamps.push_back({i, j, value(gen), complex ? value(gen) : 0.0});
    }
  }
  s.rhs.assign(n + 1, 0.0);
  s.rhsImag.assign(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) {
    s.rhs[i] = value(gen);
    s.rhsImag[i] = complex ? value(gen) : 0.0;
  }
  return s;
}

// A ladder of resistors between `nodes` nodes and ground, with capacitive
// admittances (imaginary parts) when complex, driven by voltage sources whose
// branch equations come after the nodes: unit entries at (node, branch) and
// (branch, node), and an empty diagonal on the branch row.
inline System mnaLadder(int nodes, int sources, bool complex) {
  System s;
  s.n = nodes + sources;
  auto conductance = [&](int a, int b, double g, double c) {
    s.stamps.push_back({a, a, g, c});
    if (b) {
      s.stamps.push_back({b, b, g, c});
      s.stamps.push_back({a, b, -g, -c});
      s.stamps.push_back({b, a, -g, -c});
    }
  };
  for (int i = 1; i <= nodes; ++i) {
    conductance(i, 0, 1e-3 * i, complex ? 1e-4 : 0.0);
    if (i < nodes)
      conductance(i, i + 1, 1.0 / (100.0 + 10 * i), complex ? 2e-5 * i : 0.0);
  }
  s.rhs.assign(s.n + 1, 0.0);
  s.rhsImag.assign(s.n + 1, 0.0);
  for (int k = 1; k <= sources; ++k) {
    const int node = 1 + (k - 1) * (nodes / sources);
    const int branch = nodes + k;
    s.stamps.push_back({node, branch, 1.0, 0.0});
    s.stamps.push_back({branch, node, 1.0, 0.0});
    s.rhs[branch] = 1.0 + k;
    s.rhsImag[branch] = complex ? 0.5 * k : 0.0;
  }
  return s;
}

using ComplexQuad = TestComplex<Quad>;

// The system (or its transpose) solved densely in binary128; the solution is
// in entries 1..n.
inline std::vector<ComplexQuad> denseReferenceSolve(const System& s, bool transposed = false) {
  const std::size_t n = static_cast<std::size_t>(s.n);
  std::vector<ComplexQuad> a(n * n), b(n);
  for (const Stamp& st : s.stamps) {
    const std::size_t row = static_cast<std::size_t>(transposed ? st.col : st.row) - 1;
    const std::size_t col = static_cast<std::size_t>(transposed ? st.row : st.col) - 1;
    a[row * n + col].re += st.value;
    a[row * n + col].im += st.imag;
  }
  for (std::size_t i = 0; i < n; ++i)
    b[i] = {s.rhs[i + 1], s.rhsImag[i + 1]};
  const std::vector<ComplexQuad> x = denseSolve(std::move(a), std::move(b));
  std::vector<ComplexQuad> result(n + 1);
  std::copy(x.begin(), x.end(), result.begin() + 1);
  return result;
}

// Largest component of the reference solution, for relative tolerances.
inline double largestMagnitude(const std::vector<ComplexQuad>& x) {
  double largest = 0;
  for (const ComplexQuad& v : x) {
    const double m = static_cast<double>(fabsq(v.re) + fabsq(v.im));
    if (m > largest)
      largest = m;
  }
  return largest;
}

} // namespace kundert_test
