// The channel noise every MOSFET level shares: with a unit transfer from the
// internal drain to the output, the thermal density (8/3) k T |gm| also for a
// device conducting in reverse, whose gm is negative; a device in cut-off
// under noise level 3 gives 0, not the square root of a negative number.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "kernel/AnalysisJob.h"
#include "devices/load/ModeWord.h"
#include "devices/mos1/Mos1.h"
#include "devices/mos2/Mos2.h"
#include "devices/mos3/Mos3.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mos_noise_test {
namespace {

using passive_test::PassiveCircuit;

constexpr double kRoomKelvin = 300.15;

// A level: its device, model parameters beside vto and nlev, the output that
// carries the channel's thermal noise, and the gm of the last load.
struct Level {
  const char* name;
  const SPICEdev& device;
  std::initializer_list<std::pair<const char*, double>> params;
  int channelOutput;
  double (*gm)(DEVinstance*);
};

const Level kLevels[] = {
    {"level 1", MOS1_DC_dev, {}, 3, [](DEVinstance* m) { return mos1Instance(m).r.gm; }},
    {"level 2", MOS2_DC_dev, {{"nfs", 1e11}}, 1, [](DEVinstance* m) { return mos2Instance(m).r.gm; }},
    {"level 3", MOS3_DC_dev, {}, 1, [](DEVinstance* m) { return mos3Instance(m).gm; }},
};

TEST(MosNoise, ChannelThermalDensityIsNeverNegative) {
  const struct {
    const char* label;
    double vgs, vds, nlev;
  } cases[] = {{"forward", 2, 0.5, 2}, {"reverse", 2, -0.5, 2}, {"cut-off, level 3", 0.5, 1, 3}};
  for (const Level& level : kLevels)
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(level.name) + ", " + k.label);
      PassiveCircuit c;
      c->temperature = kRoomKelvin;
      c.options().nomTemp = kRoomKelvin;
      DEVmodel* model = c.model(level.device.name, "nm", {{"vto", 1}, {"nlev", k.nlev}});
      for (const auto& [keyword, value] : level.params)
        EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
      DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
      ASSERT_EQ(c.setup(), OK);
      c->solution[c.node("d")] = k.vds;
      c->solution[c.node("g")] = k.vgs;
      for (int i = 0; i < 20; ++i)
        ASSERT_EQ(loadCircuit(c, 0, false, LoadMode(1, 1)), OK);
      const double gm = level.gm(m);
      for (int i = 0; i <= c->solver->getSize(c->matrix); ++i)
        c->rhs[i] = c->rhsImag[i] = 0;
      c->rhs[c.node("d")] = 1;
      c->omega = 2 * M_PI * 1e3;
      m->word = 0;
      RefArray<double> outputs(7);
      double total = 0;
      ASSERT_EQ(level.device.DEVnoise(1, 2, c->modelLists[m->model->type], c, &outputs, &total), OK);
      const double expected = k.nlev == 3 ? 0.0 : 8.0 / 3 * 1.3806226e-23 * kRoomKelvin * std::fabs(gm);
      EXPECT_NEAR(outputs[level.channelOutput], std::sqrt(expected), 1e-6 * std::sqrt(expected)) << "gm " << gm;
      EXPECT_FALSE(std::isnan(outputs[6]));
      EXPECT_NEAR(total, expected, 1e-6 * expected + 1e-40);
    }
}

} // namespace
} // namespace mos_noise_test
