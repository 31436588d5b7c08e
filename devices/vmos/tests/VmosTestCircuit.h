// The VMOS tests' circuit: the passive-device test circuit with VMOS models
// made from a table of parameters, at a temperature equal to the nominal one.
#pragma once

#include <initializer_list>
#include <utility>

#include "devices/tests/PassiveTestCircuit.h"
#include "devices/vmos/Vmos.h"

namespace vmos_test {

using passive_test::PassiveCircuit;

constexpr double kRoomKelvin = 300.15;

inline VMOS_instance& fields(DEVinstance* instance) { return vmosInstance(instance); }

inline DEVmodel* vmosModelOf(PassiveCircuit& c, const char* name,
                             std::initializer_list<std::pair<const char*, double>> params = {}) {
  c->temperature = kRoomKelvin;
  c.options().nomTemp = kRoomKelvin;
  return c.model(VMOS_DC_dev.name, name, params);
}

} // namespace vmos_test
