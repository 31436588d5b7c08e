// What the plug-in devices share about their matrix entries and states: the
// reservation of the state block, the binding of the entries, and the cells,
// vectors and integration each precision of a load uses. A device names its
// entries, in binding order, through an overload
// `pluginEntries(const Instance&, int (&)[N][2])`.
#pragma once

#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "plugins/client/HostForwarders.h"

// Reserves `count` state slots, or in the wide precisions `countWide` slots
// from an even one, since their values take two slots each.
inline void reservePluginStates(const Circuit* circuit, DEVinstance* instance, int* nextState, int count,
                                int countWide) {
  int base = *nextState;
  if (circuit->precisionMode != PrecisionDouble) {
    base += base & 1;
    count = countWide;
  }
  instance->firstState = base;
  *nextState = base + count;
}

template <class Instance> inline constexpr int kPluginEntryCount = std::extent_v<decltype(Instance::elements)>;

// Binds the 80-bit cells; the binary128 cells are looked up again by the next
// binary128 load, since the matrix is new.
template <class Instance> void bindPluginCells(Circuit* circuit, DEVinstance* instance, Instance& d, int pass) {
  int entries[kPluginEntryCount<Instance>][2];
  pluginEntries(d, entries);
  const int core = instance->loadPartition;
  for (int k = 0; k < kPluginEntryCount<Instance>; ++k)
    d.elements[k] = devif_MakeElementMP(circuit, entries[k][0], entries[k][1], core, pass, instance->name, 0);
  d.quadElementsBound = 0;
}

// The double and 80-bit loads stamp the 80-bit cells, the binary128 load the
// binary128 cells, looked up once per binding.
template <class T, class Instance> struct PluginVectors {
  using Cell = Real80;
  static Real80* const* cells(Circuit*, Instance& d, int) { return d.elements; }
  static const Real80* solution(const Circuit* circuit) { return circuit->solution; }
  static Real80* rhs(Circuit* circuit) { return circuit->rhs; }
  static void integrate(Circuit* circuit, int slot) {
    if constexpr (std::is_same_v<T, double>)
      devif_Integrate(circuit, slot, nullptr);
    else
      devif_IntegrateExt(circuit, slot, nullptr);
  }
};

template <class Instance> struct PluginVectors<Quad, Instance> {
  using Cell = Quad;
  static Quad* const* cells(Circuit* circuit, Instance& d, int core) {
    if (!d.quadElementsBound) {
#pragma omp critical(pluginQuadCellLookup)
      {
        if (!d.quadElementsBound) {
          int entries[kPluginEntryCount<Instance>][2];
          pluginEntries(d, entries);
          for (int k = 0; k < kPluginEntryCount<Instance>; ++k)
            d.quadElements[k] = devif_FindElementMP(circuit, entries[k][0], entries[k][1], core);
          d.quadElementsBound = 1;
        }
      }
    }
    return d.quadElements;
  }
  static const Quad* solution(const Circuit* circuit) { return circuit->solutionQuad; }
  static Quad* rhs(Circuit* circuit) { return circuit->rhsQuad; }
  static void integrate(Circuit* circuit, int slot) { devif_IntegrateQuad(circuit, slot, nullptr); }
};
