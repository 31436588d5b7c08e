// The level-1 MOSFET tests' circuit: the shared MOS test circuit with the
// level's instance fields and models.
#pragma once

#include "devices/mos/tests/MosTestCircuit.h"
#include "devices/mos1/Mos1.h"

namespace mos1_test {

using namespace mos_test;

inline MOS1_instance& fields(DEVinstance* instance) { return mos1Instance(instance); }
inline DEVmodel* mosModel(PassiveCircuit& c, const char* name,
                          std::initializer_list<std::pair<const char*, double>> params = {}) {
  return levelModel(c, MOS1_DC_dev, name, params);
}

} // namespace mos1_test
