// The JFET tests' circuit: the passive-device test circuit with JFET models
// made from a table of parameters, and the square law in closed form.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "devices/jfet/Jfet.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace jfet_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline JFET2_instance& fields(DEVinstance* instance) { return jfetInstance(instance); }

// A model of the JFET with the given parameters.
inline DEVmodel* jfetModel(PassiveCircuit& c, const char* name,
                           std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(JFET2_dev.name, name, params);
}

// The n-channel drain current of the square law with channel-length
// modulation at gate-source and drain-source voltages; a negative vds swaps
// the roles of source and drain.
inline double squareLaw(double beta, double vto, double lambda, double vgs, double vds) {
  if (vds < 0)
    return -squareLaw(beta, vto, lambda, vgs - vds, -vds);
  const double vgst = vgs - vto;
  if (vgst <= 0)
    return 0;
  const double b = beta * (1 + lambda * vds);
  return vgst < vds ? b * vgst * vgst : b * vds * (2 * vgst - vds);
}

} // namespace jfet_test
