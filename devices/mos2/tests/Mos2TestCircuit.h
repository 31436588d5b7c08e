// The level-2 MOSFET tests' circuit: the passive-device test circuit with
// level-2 models made from a table of parameters.
#pragma once

#include <initializer_list>
#include <utility>

#include "devices/mos2/Mos2.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mos2_test {

using passive_test::PassiveCircuit;

constexpr double kRoomKelvin = 300.15;

inline MOS2_instance& fields(DEVinstance* instance) { return mos2Instance(instance); }

inline DEVmodel* mos2Model(PassiveCircuit& c, const char* name,
                           std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(MOS2_DC_dev.name, name, params);
}

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

} // namespace mos2_test
