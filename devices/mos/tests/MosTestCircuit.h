// The circuit the MOS level tests (levels 1 to 3, their charge-model
// variants and VMOS) build on: the passive-device test circuit, models of a
// level made from a table of parameters, the room temperature the tests work
// at and the physical constants their hand-worked values use.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "devices/tests/PassiveTestCircuit.h"

namespace mos_test {

using passive_test::PassiveCircuit;
using Params = std::vector<std::pair<const char*, double>>;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kCharge = 1.6021918e-19;
constexpr double kRoomKelvin = 300.15;

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

// A model of `device` with the given parameters ("pmos" 1 for a p-channel
// model).
inline DEVmodel* levelModel(PassiveCircuit& c, const SPICEdev& device, const char* name,
                            std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(device.name, name, params);
}

// The silicon band gap (eV) at `kelvin`.
inline double energyGap(double kelvin) { return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108); }

} // namespace mos_test
