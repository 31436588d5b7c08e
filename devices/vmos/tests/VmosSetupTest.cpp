// The VMOS before any load: registration and parameter aliases, the state
// block per precision, the internal nodes each series resistance makes or
// merges, the message for a merged node held apart, the model audit and the
// temperature pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/vmos/tests/VmosTestCircuit.h"

namespace vmos_setup_test {

using namespace vmos_test;

TEST(VmosSetup, RegistrationAliasesAndStateBlocks) {
  mos_setup_checks::expectSelectedByLevel(17, "VMOS");
  for (int k = 0; k < VMOS_DC_dev.numInstanceParms; ++k) {
    if (std::string(VMOS_DC_dev.instanceParms[k].keyword) == "$multiplier") {
      EXPECT_NE(VMOS_DC_dev.instanceParms[k].type & 0x200000, 0) << "never listed";
    }
  }
  PassiveCircuit c;
  DEVmodel* m = vmosModelOf(c, "vm", {{"vt0", 2.5}, {"tnom", 50}});
  // Both keywords of a pair name one field.
  EXPECT_EQ(vmosModel(m).vto, 2.5);
  EXPECT_EQ(vmosModel(m).given[vmosGiven_vto], 1);
  EXPECT_EQ(vmosModel(m).tnom, 50.0);
  EXPECT_EQ(vmosModel(m).given[vmosGiven_tnom], 1);
  EXPECT_EQ(VMOS_DC_dev.chargeStateOffsets[2], 12);
  EXPECT_EQ(VMOS_DC_dev.chargeStateOffsetsExt[2], 18);
  // 21 slots per instance in double precision, 36 from an even slot in the
  // wide precisions.
  for (int conv : {0, 3, 5}) {
    PassiveCircuit p(conv);
    DEVmodel* model = vmosModelOf(p, "vm");
    DEVinstance* a = p.add(model, "m1", {"d", "g", "s", "b"});
    DEVinstance* b = p.add(model, "m2", {"d", "g", "s", "b"});
    ASSERT_EQ(p.setup(), OK);
    EXPECT_EQ(std::abs(b->firstState - a->firstState), conv == 0 ? 21 : 36) << conv;
    if (conv != 0) {
      EXPECT_EQ(a->firstState % 2, 0);
    }
  }
}

// A zero series resistance joins its internal node to the terminal; any other
// value makes the node "<instance>#gate" (source, drain).
TEST(VmosSetup, MergeTable) {
  const struct {
    double rg, rs, rd;
  } cases[] = {{0, 0, 0}, {10, 0, 0}, {0, 0.5, 0}, {0, 0, 0.1}, {10, 0.5, 0.1}};
  for (const auto& k : cases) {
    SCOPED_TRACE("rg " + std::to_string(k.rg) + " rs " + std::to_string(k.rs) + " rd " + std::to_string(k.rd));
    PassiveCircuit c;
    DEVmodel* model = vmosModelOf(c, "vm", {{"rg", k.rg}, {"rs", k.rs}, {"rd", k.rd}});
    DEVinstance* m = c.add(model, "m1", {"d", "g", "s", "b"});
    ASSERT_EQ(c.setup(), OK);
    const VMOS_instance& d = fields(m);
    const struct {
      double r;
      int terminal, internal;
      const char* name;
    } rows[] = {
        {k.rg, vmosG, vmosGp, "m1#gate"}, {k.rs, vmosS, vmosSp, "m1#source"}, {k.rd, vmosD, vmosDp, "m1#drain"}};
    for (const auto& row : rows) {
      if (row.r == 0)
        EXPECT_EQ(d.nodes[row.internal], d.nodes[row.terminal]) << row.name;
      else
        EXPECT_EQ(d.nodes[row.internal], c.node(row.name)) << row.name;
      EXPECT_NE(d.nodes[row.internal], 0) << row.name;
    }
    const int n = c->solver->getSize(c->matrix);
    EXPECT_EQ(n, 4 + (k.rg != 0) + (k.rs != 0) + (k.rd != 0));
  }
}

// A zero resistance whose internal node was given a node of its own (as a
// nodeset on the node's name leaves it) is reported with the condition text.
TEST(VmosSetup, MergedNodeHeldApartIsReported) {
  const struct {
    int internal;
    const char* condition;
  } rows[] = {{vmosGp, "RG==0"}, {vmosSp, "RS==0"}, {vmosDp, "RD==0"}};
  for (const auto& row : rows)
    mos_setup_checks::expectHeldApartReported(VMOS_DC_dev, row.condition,
                                              [&](DEVinstance* m, int node) { fields(m).nodes[row.internal] = node; });
}

TEST(VmosSetup, AuditListsTinyResistances) {
  mos_setup_checks::expectAuditFindings(VMOS_DC_dev, {{"rd", 1e-9, {"m1 7 RD < 1e-07"}},
                                                      {"rd", -5, {"m1 7 RD < 1e-07"}},
                                                      {"rg", 1e-8, {"m1 7 RG < 1e-07"}},
                                                      {"rs", 1e-9, {"m1 7 RS < 1e-07"}},
                                                      {"rd", 0, {}},
                                                      {"rd", 1e-7, {}}});
}

// The temperature pass: the drain conductance's temperature law (tc1rd 0.01
// over 100 K halves it), the polarity from "pmos" alone, the threshold and
// transconductance at the nominal temperature, and the critical voltage,
// which without a saturation current is 1e100 rather than infinite.
TEST(VmosTemperature, DrainConductancePolarityAndCriticalVoltage) {
  PassiveCircuit c;
  DEVinstance* hot = c.add(vmosModelOf(c, "hot", {{"rd", 0.2}, {"tc1rd", 0.01}, {"tnom", 27}}), "m1",
                           {"d", "g", "s", "b"});
  c.set(hot, "temp", 127);
  DEVinstance* p = c.add(vmosModelOf(c, "p", {{"pmos", 1}, {"nmos", 1}, {"vto", -2}, {"kp", 3}}), "m2",
                         {"d", "g", "s", "b"});
  DEVinstance* n = c.add(vmosModelOf(c, "n", {{"pmos", 0}}), "m3", {"d", "g", "s", "b"});
  DEVinstance* noSat = c.add(vmosModelOf(c, "nosat", {{"is", 0}}), "m4", {"d", "g", "s", "b"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_NEAR(fields(hot).T, 400.15, 1e-12);
  EXPECT_NEAR(fields(hot).gdT, 1 / (2 * 0.2), 1e-12);
  EXPECT_EQ(vmosModel(p->model).type, -1.0);
  EXPECT_EQ(vmosModel(n->model).type, 1.0);
  EXPECT_NEAR(fields(p).tVto, -2, 1e-12);
  EXPECT_NEAR(c.askReal(p, "vto_t"), -2, 1e-12);
  EXPECT_NEAR(fields(p).beta, 3, 1e-12);
  const double vt = kRoomKelvin * 8.61708691805813e-5;
  EXPECT_NEAR(c.askReal(n, "vcrit_source"), vt * std::log(vt / (std::sqrt(2.0) * 1e-14)), 1e-12);
  EXPECT_EQ(c.askReal(noSat, "vcrit_drain"), 1e100);
  EXPECT_EQ(c.askReal(noSat, "vcrit_source"), 1e100);
}

} // namespace vmos_setup_test
