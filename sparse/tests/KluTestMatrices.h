// Test matrices for the sparse LU core and the KLU solver: random sparse
// systems, resistor grids and modified-nodal-analysis circuits in
// compressed-column form, with residuals computed in binary128.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "kernel/Precision.h"

struct CscMatrix {
  int32_t n = 0;
  std::vector<int32_t> Ap;
  std::vector<int32_t> Ai;
  std::vector<Real80> Ax;
};

// Builds compressed columns (rows ascending) from (row, column) -> value.
inline CscMatrix cscFromMap(int32_t n, const std::map<std::pair<int32_t, int32_t>, Real80>& entries) {
  CscMatrix m;
  m.n = n;
  m.Ap.assign(n + 1, 0);
  std::vector<std::vector<std::pair<int32_t, Real80>>> columns(n);
  for (const auto& [rc, v] : entries)
    columns[rc.second].push_back({rc.first, v});
  for (int32_t j = 0; j < n; ++j) {
    std::sort(columns[j].begin(), columns[j].end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [r, v] : columns[j]) {
      m.Ai.push_back(r);
      m.Ax.push_back(v);
    }
    m.Ap[j + 1] = static_cast<int32_t>(m.Ai.size());
  }
  return m;
}

// Random sparse matrix with a few entries per column and a diagonal that may
// be weak, so that pivoting is exercised.
inline CscMatrix randomSparse(int32_t n, int perColumn, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> row(0, n - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::map<std::pair<int32_t, int32_t>, Real80> entries;
  for (int32_t j = 0; j < n; ++j) {
    entries[{j, j}] = value(gen) + (j % 3 == 0 ? 0.0 : 2.0);
    for (int e = 0; e < perColumn; ++e)
      entries[{row(gen), j}] = value(gen);
  }
  return cscFromMap(n, entries);
}

// Nodal matrix of a side x side resistor grid with a conductance to ground
// at every node (the grounded corner is strongest).
inline std::map<std::pair<int32_t, int32_t>, Real80> gridEntries(int32_t side, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> conductance(0.5, 2.0);
  std::map<std::pair<int32_t, int32_t>, Real80> entries;
  auto stamp = [&](int32_t a, int32_t b, Real80 g) {
    entries[{a, a}] += g;
    if (b >= 0) {
      entries[{b, b}] += g;
      entries[{a, b}] -= g;
      entries[{b, a}] -= g;
    }
  };
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t node = y * side + x;
      if (x + 1 < side)
        stamp(node, node + 1, conductance(gen));
      if (y + 1 < side)
        stamp(node, node + side, conductance(gen));
      stamp(node, -1, node == 0 ? 10.0 : 1e-3);
    }
  return entries;
}

inline CscMatrix resistorGrid(int32_t side, unsigned seed) { return cscFromMap(side * side, gridEntries(side, seed)); }

// A resistor grid driven by `sources` voltage sources, each a branch row and
// column with +-1 entries and no diagonal: the MNA form.
inline CscMatrix mnaCircuit(int32_t side, int32_t sources, unsigned seed) {
  auto entries = gridEntries(side, seed);
  const int32_t nodes = side * side;
  std::mt19937 gen(seed + 1);
  std::uniform_int_distribution<int32_t> node(0, nodes - 1);
  for (int32_t s = 0; s < sources; ++s) {
    const int32_t branch = nodes + s;
    int32_t a = node(gen), b = node(gen);
    while (b == a)
      b = node(gen);
    entries[{a, branch}] = 1;
    entries[{branch, a}] = 1;
    entries[{b, branch}] = -1;
    entries[{branch, b}] = -1;
  }
  return cscFromMap(nodes + sources, entries);
}

// || A x - b ||_inf / (||A||_inf ||x||_inf + ||b||_inf), in binary128.
template <class Scalar>
double relativeResidual(const CscMatrix& m, const std::vector<Scalar>& x, const std::vector<Scalar>& b) {
  std::vector<Quad> r(m.n, 0);
  std::vector<Quad> rowSum(m.n, 0);
  for (int32_t j = 0; j < m.n; ++j)
    for (int32_t p = m.Ap[j]; p < m.Ap[j + 1]; ++p) {
      const Quad a = m.Ax[p];
      r[m.Ai[p]] += a * static_cast<Quad>(x[j]);
      rowSum[m.Ai[p]] += a < 0 ? -a : a;
    }
  Quad rmax = 0, amax = 0, xmax = 0, bmax = 0;
  for (int32_t i = 0; i < m.n; ++i) {
    const Quad d = r[i] - static_cast<Quad>(b[i]);
    rmax = std::max(rmax, d < 0 ? -d : d);
    amax = std::max(amax, rowSum[i]);
    const Quad xi = static_cast<Quad>(x[i]), bi = static_cast<Quad>(b[i]);
    xmax = std::max(xmax, xi < 0 ? -xi : xi);
    bmax = std::max(bmax, bi < 0 ? -bi : bi);
  }
  return static_cast<double>(rmax / (amax * xmax + bmax));
}
