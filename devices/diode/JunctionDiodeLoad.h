// What the level-1 and level-3 diode loads share: the binding of their seven
// matrix entries (P-P', P'-P, P-P, N-N, P'-N, N-P', P'-P'), the cells each
// precision stamps, and the junction charge's integration and stamp.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/Circuit.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/QuadCellBinding.h"

inline constexpr int kJunctionDiodeEntries = 7;

// The entries as node pairs, in binding order.
template <class Instance> void junctionDiodeEntries(const Instance& d, int (&entries)[kJunctionDiodeEntries][2]) {
  const int p = d.posNode, n = d.negNode, pp = d.innerNode;
  const int pairs[kJunctionDiodeEntries][2] = {{p, pp}, {pp, p}, {p, p}, {n, n}, {pp, n}, {n, pp}, {pp, pp}};
  std::memcpy(entries, pairs, sizeof(pairs));
}

template <class Instance> void bindJunctionDiode(Circuit* circuit, DEVinstance* instance, Instance& d, int pass) {
  static_assert(std::extent_v<decltype(Instance::elements)> == kJunctionDiodeEntries);
  d.quadElementsBound = 0; // a new matrix: the binary128 cells are looked up again
  int entries[kJunctionDiodeEntries][2];
  junctionDiodeEntries(d, entries);
  for (int k = 0; k < kJunctionDiodeEntries; ++k)
    d.elements[k] = bindInstanceCell(circuit, instance, entries[k][0], entries[k][1], pass);
  const int core = instance->loadPartition;
  d.posRhs = devif_GetRhsIndexMP(circuit, core, d.posNode, pass);
  d.negRhs = devif_GetRhsIndexMP(circuit, core, d.negNode, pass);
  d.innerRhs = devif_GetRhsIndexMP(circuit, core, d.innerNode, pass);
}

// The double and 80-bit loads stamp the 80-bit cells, the binary128 load the
// binary128 cells, looked up once after each binding.
template <class T, class Instance> struct JunctionDiodeVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, Instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
};

template <class Instance> struct JunctionDiodeVectors<Quad, Instance> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, Instance& d, int core) {
    bindQuadCellsOnce(d.quadElementsBound, [&] {
      int entries[kJunctionDiodeEntries][2];
      junctionDiodeEntries(d, entries);
      for (int k = 0; k < kJunctionDiodeEntries; ++k)
        d.quadElements[k] = devif_FindElementMP(circuit, entries[k][0], entries[k][1], core);
    });
    return d.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
};

template <class T> struct JunctionDiodeCharge {
  T capacitance; // the charge's conductance term (C under small-signal init)
  T current;     // the integrated charge current
};

// Integrates the junction charge kept at state slot `slot` (an absolute
// index) and passes its current and conductance to `throughJunction`. The DC
// modes keep no charge; small-signal initialisation only records C. Under a
// transient operating point with initial conditions, the first `stateSlots`
// of the instance's block are copied to the previous point. `mode` is the
// circuit's mode word, which the caller has at hand.
template <class T, class ThroughJunction>
[[gnu::always_inline]] inline JunctionDiodeCharge<T>
integrateJunctionCharge(Circuit* circuit, std::uint32_t mode, DEVinstance* instance, int slot, int stateSlots,
                        bool dcModes, T charge, T capacitance, ThroughJunction&& throughJunction) {
  double* state0 = circuit->states[0];
  double* state1 = circuit->states[1];
  JunctionDiodeCharge<T> result{0, 0};
  if (mode & initSmallSignal) {
    result.capacitance = capacitance;
  } else if (!dcModes) {
    writeState<T>(state0, slot, charge);
    if (mode & initTransient)
      writeState<T>(state1, slot, charge);
    integrateState<T>(circuit, slot, nullptr);
    result.current = readState<T>(state0, slot + kStateSlots<T>);
    result.capacitance = capacitance * static_cast<T>(circuit->integCoeffs[0]);
    throughJunction(result.current, result.capacitance);
  }
  if ((mode & modeTransientOp) && (mode & modeUseIc)) {
    const int w = instance->firstState;
    std::memcpy(state1 + w, state0 + w, sizeof(double) * stateSlots);
  }
  return result;
}

// Ground is no equation: its matrix cells are one shared sink nothing reads
// and the solve clears its right-hand-side row. The stamps below leave both
// alone, since back-to-back 80-bit updates of one shared cell wait for each
// other's stores. Declared inline so that the loads build them in.

// A current `current` from right-hand-side row `from` to row `to`.
template <class Cell> inline void stampCurrent(Cell* rhs, int from, int to, Cell current) {
  if (from != 0)
    rhs[from] -= current;
  if (to != 0)
    rhs[to] += current;
}

// The series conductance between P and P' and the junction's conductance
// between P' and N, into the seven cells.
template <class Cell, class Instance>
inline void stampJunctionDiode(const Instance& d, Cell* const* e, Cell series, Cell junction) {
  const bool p = d.posNode != 0, n = d.negNode != 0, pp = d.innerNode != 0;
  if (p && pp) {
    *e[0] -= series; // P-P'
    *e[1] -= series; // P'-P
  }
  if (p)
    *e[2] += series; // P-P
  if (n)
    *e[3] += junction; // N-N
  if (pp && n) {
    *e[4] -= junction; // P'-N
    *e[5] -= junction; // N-P'
  }
  if (pp)
    *e[6] += junction + series; // P'-P'
}
