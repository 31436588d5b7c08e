// Test systems for the Kundert matrix tests: sparse real and complex systems
// (random, and resistor networks with voltage-source branches as in modified
// nodal analysis) and a dense binary128 reference solve to check against.
#pragma once

#include <cstdlib>
#include <random>
#include <vector>

#include "Ckt/Precision.h"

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

struct ComplexQuad {
  Quad re = 0;
  Quad im = 0;
};

// Dense Gaussian elimination with partial pivoting in binary128; returns the
// solution in entries 1..n.
inline std::vector<ComplexQuad> denseReferenceSolve(const System& s, bool transposed = false) {
  const int n = s.n;
  std::vector<ComplexQuad> a(static_cast<size_t>(n) * n), x(n);
  auto at = [&](int r, int c) -> ComplexQuad& { return a[static_cast<size_t>(r) * n + c]; };
  for (const Stamp& st : s.stamps) {
    ComplexQuad& cell = transposed ? at(st.col - 1, st.row - 1) : at(st.row - 1, st.col - 1);
    cell.re += st.value;
    cell.im += st.imag;
  }
  for (int i = 0; i < n; ++i)
    x[i] = {s.rhs[i + 1], s.rhsImag[i + 1]};
  auto magnitude = [](ComplexQuad v) { return fabsq(v.re) + fabsq(v.im); };
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (magnitude(at(r, k)) > magnitude(at(p, k)))
        p = r;
    if (p != k) {
      for (int c = 0; c < n; ++c)
        std::swap(at(k, c), at(p, c));
      std::swap(x[k], x[p]);
    }
    const ComplexQuad d = at(k, k);
    const Quad den = d.re * d.re + d.im * d.im;
    const ComplexQuad inv = {d.re / den, -d.im / den};
    for (int r = k + 1; r < n; ++r) {
      const ComplexQuad l = at(r, k);
      const ComplexQuad f = {l.re * inv.re - l.im * inv.im, l.re * inv.im + l.im * inv.re};
      for (int c = k; c < n; ++c) {
        const ComplexQuad u = at(k, c);
        at(r, c).re -= f.re * u.re - f.im * u.im;
        at(r, c).im -= f.re * u.im + f.im * u.re;
      }
      x[r].re -= f.re * x[k].re - f.im * x[k].im;
      x[r].im -= f.re * x[k].im + f.im * x[k].re;
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    ComplexQuad t = x[k];
    for (int c = k + 1; c < n; ++c) {
      const ComplexQuad u = at(k, c);
      t.re -= u.re * x[c].re - u.im * x[c].im;
      t.im -= u.re * x[c].im + u.im * x[c].re;
    }
    const ComplexQuad d = at(k, k);
    const Quad den = d.re * d.re + d.im * d.im;
    x[k] = {(t.re * d.re + t.im * d.im) / den, (t.im * d.re - t.re * d.im) / den};
  }
  std::vector<ComplexQuad> result(n + 1);
  for (int i = 0; i < n; ++i)
    result[i + 1] = x[i];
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
