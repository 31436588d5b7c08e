// Circuit-like sparse matrices for the benchmarks: resistor grids, a random
// MNA circuit with voltage sources, a two-layer power-grid mesh, and ladders
// and an inverter chain whose factors are long chains of pivots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

struct BenchMatrix {
  int32_t n = 0;
  std::vector<int32_t> Ap;
  std::vector<int32_t> Ai;
  std::vector<double> Ax;
};

// Accumulates stamps and compresses them (duplicates summed, rows ascending).
class Stamper {
public:
  explicit Stamper(int32_t n) : n_(n) {}
  void add(int32_t r, int32_t c, double v) { triplets_.emplace_back(c, r, v); }
  void conductance(int32_t a, int32_t b, double g) {
    if (a >= 0)
      add(a, a, g);
    if (b >= 0)
      add(b, b, g);
    if (a >= 0 && b >= 0) {
      add(a, b, -g);
      add(b, a, -g);
    }
  }
  // Voltage source between a and b with its branch row and column.
  void voltageSource(int32_t a, int32_t b, int32_t branch) {
    if (a >= 0) {
      add(a, branch, 1);
      add(branch, a, 1);
    }
    if (b >= 0) {
      add(b, branch, -1);
      add(branch, b, -1);
    }
  }
  BenchMatrix compress() {
    std::sort(triplets_.begin(), triplets_.end(),
              [](const auto& x, const auto& y) { return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y)); });
    BenchMatrix m;
    m.n = n_;
    m.Ap.assign(n_ + 1, 0);
    for (std::size_t t = 0; t < triplets_.size(); ++t) {
      const auto& [c, r, v] = triplets_[t];
      if (!m.Ai.empty() && t > 0 && std::get<0>(triplets_[t - 1]) == c && std::get<1>(triplets_[t - 1]) == r) {
        m.Ax.back() += v;
        continue;
      }
      m.Ai.push_back(r);
      m.Ax.push_back(v);
      m.Ap[c + 1] = static_cast<int32_t>(m.Ai.size());
    }
    for (int32_t c = 0; c < n_; ++c)
      m.Ap[c + 1] = std::max(m.Ap[c + 1], m.Ap[c]);
    return m;
  }

private:
  int32_t n_;
  std::vector<std::tuple<int32_t, int32_t, double>> triplets_;
};

inline BenchMatrix resistorGrid(int32_t side) {
  std::mt19937 gen(side);
  std::uniform_real_distribution<double> g(0.5, 2.0);
  Stamper s(side * side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t node = y * side + x;
      if (x + 1 < side)
        s.conductance(node, node + 1, g(gen));
      if (y + 1 < side)
        s.conductance(node, node + side, g(gen));
      s.conductance(node, -1, node == 0 ? 10.0 : 1e-3);
    }
  return s.compress();
}

// Nodes joined by random resistors (three per node, to nodes numbered
// nearby, as netlists of cells tend to be), a resistor to ground at every
// tenth node, and voltage sources each between its own node and a nearby
// node or ground (no two sources in parallel).
inline BenchMatrix randomMna(int32_t nodes, int32_t sources) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int32_t> near(-40, 40);
  std::uniform_real_distribution<double> g(1e-3, 1.0);
  Stamper s(nodes + sources);
  for (int32_t a = 0; a < nodes; ++a) {
    for (int k = 0; k < 3; ++k) {
      const int32_t b = a + near(gen);
      if (b != a && b >= 0 && b < nodes)
        s.conductance(a, b, g(gen));
    }
    s.conductance(a, -1, a % 10 == 0 ? 1.0 : 1e-6);
  }
  const int32_t spacing = nodes / sources;
  for (int32_t k = 0; k < sources; ++k) {
    const int32_t a = k * spacing;
    const int32_t b = k % 2 ? a + 1 : -1;
    s.voltageSource(a, b, nodes + k);
  }
  return s.compress();
}

// Two stacked side x side meshes (thin lower layer, thick upper layer) with
// vias every 4 nodes and supply pads (voltage sources to ground) every 16
// nodes of the upper layer.
inline BenchMatrix powerGrid(int32_t side) {
  const int32_t layer = side * side;
  std::vector<int32_t> pads;
  for (int32_t y = 0; y < side; y += 16)
    for (int32_t x = 0; x < side; x += 16)
      pads.push_back(layer + y * side + x);
  Stamper s(2 * layer + static_cast<int32_t>(pads.size()));
  for (int32_t l = 0; l < 2; ++l) {
    const double g = l == 0 ? 0.2 : 5.0;
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        const int32_t node = l * layer + y * side + x;
        if (x + 1 < side)
          s.conductance(node, node + 1, g);
        if (y + 1 < side)
          s.conductance(node, node + side, g);
        if (l == 0)
          s.conductance(node, -1, 1e-4); // load
        else if (x % 4 == 0 && y % 4 == 0)
          s.conductance(node, node - layer, 50.0); // via
      }
  }
  for (std::size_t k = 0; k < pads.size(); ++k)
    s.voltageSource(pads[k], -1, 2 * layer + static_cast<int32_t>(k));
  return s.compress();
}

// A ladder of series resistors from a driven node, each rung to ground through
// a series resistance and a junction conductance (a diode network in Newton
// iteration): its factors are one long chain of pivots, each waiting for the
// one before, with a leaf column beside each.
inline BenchMatrix junctionLadder(int32_t rungs) {
  std::mt19937 gen(rungs);
  std::uniform_real_distribution<double> junction(1e-6, 1.0);
  const int32_t driven = 2 * rungs, branch = 2 * rungs + 1;
  Stamper s(2 * rungs + 2);
  for (int32_t i = 0; i < rungs; ++i) {
    s.conductance(i == 0 ? driven : i - 1, i, 0.01);
    s.conductance(i, rungs + i, 0.5);
    s.conductance(rungs + i, -1, junction(gen));
  }
  s.voltageSource(driven, -1, branch);
  return s.compress();
}

// A chain of resistor-loaded bipolar inverters in transient: each stage's
// base resistor from the previous collector, the spreading resistance to an
// internal base, and the transistor's unsymmetric collector-base block with
// its junction and capacitor companion conductances. Its factors are a chain
// of short columns, three per stage.
inline BenchMatrix bipolarChain(int32_t stages) {
  std::mt19937 gen(stages);
  std::uniform_real_distribution<double> bias(1e-3, 1.0);
  // Nodes: collector 3i, outer base 3i + 1, inner base 3i + 2; then the
  // supply, the input and the two source branches.
  const int32_t supply = 3 * stages, input = supply + 1;
  Stamper s(3 * stages + 4);
  for (int32_t i = 0; i < stages; ++i) {
    const int32_t c = 3 * i, b = c + 1, bi = c + 2;
    s.conductance(i == 0 ? input : c - 3, b, 1e-4);
    s.conductance(supply, c, 1e-3);
    s.conductance(b, bi, 1e-2);
    const double gpi = 1e-2 * bias(gen), gmu = 1e-4 * bias(gen), gm = 100 * gpi, go = 1e-3 * gm;
    s.conductance(bi, -1, gpi);
    s.conductance(bi, c, gmu);
    s.conductance(c, -1, go);
    s.add(c, bi, gm);
  }
  s.voltageSource(supply, -1, 3 * stages + 2);
  s.voltageSource(input, -1, 3 * stages + 3);
  return s.compress();
}

// An RC ladder in transient: series resistors and a capacitor companion
// conductance from every node to ground, one chain of pivots.
inline BenchMatrix rcLadder(int32_t sections) {
  const int32_t driven = sections, branch = sections + 1;
  Stamper s(sections + 2);
  for (int32_t i = 0; i < sections; ++i) {
    s.conductance(i == 0 ? driven : i - 1, i, 1.0);
    s.conductance(i, -1, 1e-3);
  }
  s.voltageSource(driven, -1, branch);
  return s.compress();
}
