// The diode tests' circuit: the passive-device test circuit with diode models
// made from a table of parameters, and the diode equation in closed form.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "devices/diode/Diode.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace diode_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline DIODE1_instance& fields(DEVinstance* instance) { return diodeInstance(instance); }

// A model of the diode with the given parameters.
inline DEVmodel* diodeModel(PassiveCircuit& c, const char* name,
                            std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(DIODE1_dev.name, name, params);
}

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

// The junction current of the diode equation with gmin, breakdown and area.
struct DiodeEquation {
  double is = 1e-14;
  double n = 1;
  double area = 1;
  double bv = 0;
  double ibv = 1e-10;
  double gmin = 1e-12;
  double temperature = kRoomKelvin;

  double operator()(double vd) const {
    const double vt = kBoltzmannOverCharge * temperature;
    double i = area * is * std::expm1(vd / (n * vt)) + gmin * vd;
    if (bv > 0)
      i -= area * ibv * std::exp(-(vd + bv) / vt);
    return i;
  }
};

} // namespace diode_test
