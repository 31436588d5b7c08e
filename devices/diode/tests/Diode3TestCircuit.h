// The geometric diode tests' circuit: the passive-device test circuit with
// level-3 diode models made from a table of parameters.
#pragma once

#include <initializer_list>
#include <utility>

#include "devices/diode/Diode3.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace diode3_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline DIODE3_instance& fields(DEVinstance* instance) { return diode3Instance(instance); }

inline DEVmodel* diode3Model(PassiveCircuit& c, const char* name,
                             std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(DIODE3_dev.name, name, params);
}

// Loads the diode once in the DC Newton mode with P' (and P) at vd.
inline void loadAt(PassiveCircuit& c, DEVinstance* d, double vd) {
  c->solution[fields(d).posNode] = c->solution[fields(d).innerNode] = vd;
  c->nonConvergedCount = 0;
  EXPECT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
}

} // namespace diode3_test
