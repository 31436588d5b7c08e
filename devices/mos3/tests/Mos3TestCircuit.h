// The level-3 MOSFET tests' circuit: the shared MOS test circuit with the
// level's instance fields and models.
#pragma once

#include "devices/mos/tests/MosTestCircuit.h"
#include "devices/mos3/Mos3.h"

namespace mos3_test {

using namespace mos_test;

inline MOS3_instance& fields(DEVinstance* instance) { return mos3Instance(instance); }
inline DEVmodel* mosModel(PassiveCircuit& c, const char* name,
                          std::initializer_list<std::pair<const char*, double>> params = {}) {
  return levelModel(c, MOS3_DC_dev, name, params);
}

} // namespace mos3_test
