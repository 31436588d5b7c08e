// The level-3 MOSFET tests' circuit: the passive-device test circuit with
// level-3 models made from a table of parameters.
#pragma once

#include <initializer_list>
#include <utility>

#include "devices/mos3/Mos3.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mos3_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline MOS3_instance& fields(DEVinstance* instance) { return mos3Instance(instance); }

inline DEVmodel* mosModel(PassiveCircuit& c, const char* name,
                          std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(MOS3_DC_dev.name, name, params);
}

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

} // namespace mos3_test
