// The level-1 MOSFET tests' circuit: the passive-device test circuit with
// MOSFET models made from a table of parameters, and the square law.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "devices/mos1/Mos1.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mos1_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline MOS1_instance& fields(DEVinstance* instance) { return mos1Instance(instance); }

// A model with the given parameters ("pmos" 1 for a p-channel model).
inline DEVmodel* mosModel(PassiveCircuit& c, const char* name,
                          std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(MOS1_DC_dev.name, name, params);
}

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

// The n-channel square law with channel-length modulation, forward or
// reverse (by the sign of vds), without body effect.
struct SquareLaw {
  double kp = 2e-5;
  double w = 1e-4;
  double l = 1e-4;
  double vt0 = 0;
  double lambda = 0;

  double operator()(double vgs, double vds) const {
    if (vds < 0)
      return -(*this)(vgs - vds, -vds);
    const double vgst = vgs - vt0;
    if (vgst <= 0)
      return 0;
    const double beta = kp * w / l * (1 + lambda * vds);
    return vgst <= vds ? 0.5 * beta * vgst * vgst : beta * vds * (vgst - 0.5 * vds);
  }
};

} // namespace mos1_test
