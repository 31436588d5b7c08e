// The level-2 MOSFET tests' circuit: the shared MOS test circuit with the
// level's instance fields and models.
#pragma once

#include "devices/mos/tests/MosTestCircuit.h"
#include "devices/mos2/Mos2.h"

namespace mos2_test {

using namespace mos_test;

inline MOS2_instance& fields(DEVinstance* instance) { return mos2Instance(instance); }
inline DEVmodel* mos2Model(PassiveCircuit& c, const char* name,
                           std::initializer_list<std::pair<const char*, double>> params = {}) {
  return levelModel(c, MOS2_DC_dev, name, params);
}

} // namespace mos2_test
