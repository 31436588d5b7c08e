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

// Every branch of a level-2 device (`device`: the level-2 one or its charge
// model): series resistances, the shunt, junction capacitances with two
// gradings and transit time, oxide and overlaps, and a model variant's own
// parameters. Equations: d, g, s, b, then b', g', s', d'.
inline DEVinstance* fullDevice(PassiveCircuit& c, const char* device, const Params& variant = {},
                               double type = 1.0) {
  atRoomTemperature(c);
  DEVmodel* model = c.model(device, "full",
                            {{"vto", 0.8 * type}, {"kp", 5e-5},    {"gamma", 0.4},  {"phi", 0.65},   {"rd", 1e3},
                             {"rs", 500},         {"rg", 2e3},     {"rb", 5e3},     {"rds", 1e6},    {"tox", 2e-8},
                             {"cgso", 3e-10},     {"cgdo", 3e-10}, {"cgbo", 2e-10}, {"cj", 2e-4},    {"cjsw", 1e-9},
                             {"mj", 0.45},        {"mjsw", 0.33},  {"tt", 1e-9},    {"delta", 0.5},  {"ucrit", 2e4},
                             {"uexp", 0.15}});
  for (const auto& [keyword, value] : variant)
    c.setModel(model, keyword, value);
  if (type < 0)
    c.setModel(model, "pmos", 1);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
  for (const auto& [keyword, value] : {std::pair{"w", 10e-6}, std::pair{"l", 2e-6}, std::pair{"ad", 20e-12},
                                       std::pair{"as", 20e-12}, std::pair{"pd", 14e-6}, std::pair{"ps", 14e-6}})
    c.set(m, keyword, value);
  return m;
}

} // namespace mos2_test
