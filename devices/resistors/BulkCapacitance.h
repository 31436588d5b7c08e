// The capacitance of a level-2 resistor to its bulk node, split between its
// two ends: the P end takes "cratio" of it, the N end the rest. At the
// small-signal set-up the ends give their capacitances; in transient each
// end's charge is integrated in the state precision, giving its companion
// conductance, current and history source.
#pragma once

#include <cstdint>

#include "kernel/Circuit.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "devices/load/ModeWord.h"

// The charge and its current at each end: the N end's from the state base,
// the P end's three values later (value slots of the precision).
template <class State> inline constexpr int kBulkChargeN = 0;
template <class State> inline constexpr int kBulkChargeP = 3 * kStateSlots<State>;
template <class State> inline constexpr int kBulkStateSlots = 6 * kStateSlots<State>;

template <class State> struct BulkCapacitanceEnds {
  State capP = 0;      // conductance (transient) or capacitance (small-signal set-up)
  State currentP = 0;  // capacitor current into P
  State historyP = 0;  // the integrator's history source
  State capN = 0;
  State currentN = 0;
  State historyN = 0;
};

// Runs outside the DC modes and at the small-signal set-up; nothing without
// capacitance. vN = V(N) - V(B), vP = V(P) - V(B).
template <class State>
BulkCapacitanceEnds<State> loadBulkCapacitance(Circuit* circuit, int base, double capacitance, double cratio, State vN,
                                               State vP) {
  constexpr std::uint32_t kDcModes = modeDcOp | modeTransientOp | modeDcSweep;
  BulkCapacitanceEnds<State> ends;
  const std::uint32_t mode = circuit->mode;
  if (capacitance == 0 || ((mode & kDcModes) && !(mode & initSmallSignal)))
    return ends;
  const State cN = static_cast<State>(capacitance * (1 - cratio));
  const State cP = static_cast<State>(cratio * capacitance);
  if (mode & initSmallSignal) {
    ends.capN = cN;
    ends.capP = cP;
    return ends;
  }
  const State ag0 = static_cast<State>(circuit->integCoeffs[0]);
  const auto end = [&](int charge, State c, State v, State& conductance, State& current, State& history) {
    writeState<State>(circuit->states[0], charge, v * c);
    if (mode & initTransient)
      writeState<State>(circuit->states[1], charge, v * c);
    integrateState<State>(circuit, charge, &history);
    current = readState<State>(circuit->states[0], charge + kStateSlots<State>);
    conductance = c * ag0;
  };
  end(base + kBulkChargeN<State>, cN, vN, ends.capN, ends.currentN, ends.historyN);
  end(base + kBulkChargeP<State>, cP, vP, ends.capP, ends.currentP, ends.historyP);
  return ends;
}
