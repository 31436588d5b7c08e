// The bipolar transistor tests' circuit: the passive-device test circuit with
// transistor models made from a table of parameters.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "devices/bjt/Bjt.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace bjt_test {

using passive_test::PassiveCircuit;
using Params = std::initializer_list<std::pair<const char*, double>>;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-05;
constexpr double kRoomKelvin = 300.15;

inline BJT1_instance& fields(DEVinstance* instance) { return bjtInstance(instance); }

inline DEVmodel* bjtModelOf(PassiveCircuit& c, const char* name, Params params = {}) {
  return c.model(BJT1_dev.name, name, params);
}

// A circuit at 300.15 K whose nominal temperature is the same.
inline void atRoomTemperature(PassiveCircuit& c) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
}

// The device's answer for a readback identifier.
inline double askId(PassiveCircuit& c, DEVinstance* instance, int id) {
  IFparamValue out;
  EXPECT_EQ(BJT1_dev.DEVask(c, instance, id, &out, nullptr), OK) << id;
  return out.kind == IF_VALUE_INTEGER ? out.payload.integer : out.complexValue().real();
}

} // namespace bjt_test
