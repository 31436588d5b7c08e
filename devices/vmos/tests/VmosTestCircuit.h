// The VMOS tests' circuit: the shared MOS test circuit with the device's
// instance fields, and models at a temperature equal to the nominal one.
#pragma once

#include "devices/mos/tests/MosTestCircuit.h"
#include "devices/vmos/Vmos.h"

namespace vmos_test {

using namespace mos_test;

inline VMOS_instance& fields(DEVinstance* instance) { return vmosInstance(instance); }
inline DEVmodel* vmosModelOf(PassiveCircuit& c, const char* name,
                             std::initializer_list<std::pair<const char*, double>> params = {}) {
  atRoomTemperature(c);
  return levelModel(c, VMOS_DC_dev, name, params);
}

} // namespace vmos_test
