// The level-1 registration, parameters and their defaults, the internal nodes
// behind the series resistances with their collapse rules, the matrix
// entries, the temperature pass with the derivations from tox and nsub and
// its messages, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos1/tests/Mos1TestCircuit.h"

using namespace mos1_test;

namespace mos1_setup_test {
namespace {

TEST(Mos1Setup, NmosAndPmosSelectTheDeviceWithAndWithoutLevel) {
  for (int level : {0, 1})
    mos_setup_checks::expectSelectedByLevel(level, "MOS1");
  PassiveCircuit c;
  DEVinstance* m = c.add(mosModel(c, "nm"), "m1", {"d", "g", "0", "0"});
  double weight = 0;
  MOS1_DC_dev.DEVweight(c, m, &weight);
  EXPECT_EQ(weight, 0.17);
}

TEST(Mos1Setup, ParametersAliasesAndDefaults) {
  PassiveCircuit c;
  c.options().defl = 3e-6;
  DEVmodel* model = mosModel(c, "nm", {{"vto", 0.7}, {"uo", 450}, {"t_measured", 50}, {"w", 2e-5}});
  const MOS1_model& f = mos1Model(model);
  EXPECT_EQ(f.vt0, 0.7);
  EXPECT_EQ(f.u0, 450);
  EXPECT_EQ(f.tnom, 50);
  EXPECT_EQ(f.wmod, 2e-5);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(m).w, 2e-5) << "the model's width";
  EXPECT_EQ(fields(m).l, 3e-6) << "the option's length, as the model gives none";
  EXPECT_EQ(f.typeSign, 1.0);
  // Both flags: p-channel.
  EXPECT_EQ(c.setModel(model, "nmos", 1), OK);
  EXPECT_EQ(c.setModel(model, "pmos", 1), OK);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(f.typeSign, -1.0);
}

// Parameters that only shape charges and noise are marked as leaving the
// operating point alone, so that a sweep of them keeps it; in the charge
// model "nocap" is one of them and "meyer_smooth" is not.
TEST(Mos1Setup, ParametersWithoutEffectOnTheOperatingPoint) {
  const auto flags = [](const IFparamInfo* table, int count, const char* keyword) {
    for (int k = 0; k < count; ++k)
      if (std::string(table[k].keyword) == keyword)
        return (table[k].type & 0x80000) != 0;
    ADD_FAILURE() << keyword << " not in the table";
    return false;
  };
  const struct {
    const char* keyword;
    bool level1, chargeModel;
  } cases[] = {{"cgso", true, true}, {"vt0", false, false}, {"meyer_smooth", true, false}, {"nocap", false, true}};
  for (const auto& k : cases) {
    EXPECT_EQ(flags(kMos1ModelParms, kMos1ModelParmCount, k.keyword), k.level1) << k.keyword;
    EXPECT_EQ(flags(kMos1ChargeModelModelParms, kMos1ChargeModelModelParmCount, k.keyword), k.chargeModel)
        << k.keyword;
  }
  EXPECT_EQ(kMos1InstanceParmCount, 50);
  EXPECT_EQ(kMos1ChargeModelInstanceParmCount, 52);
  EXPECT_EQ(kMos1ModelParmCount, 58);
}

// "ic": vds, vgs, vbs; one to three values, each marked given.
TEST(Mos1Setup, InitialConditionVector) {
  PassiveCircuit c;
  DEVinstance* m = c.add(mosModel(c, "nm"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "ic", {1.0}), OK);
  EXPECT_EQ(fields(m).icvds, 1.0);
  EXPECT_TRUE(fields(m).given[mosGivenIcvds]);
  EXPECT_FALSE(fields(m).given[mosGivenIcvgs]);
  EXPECT_EQ(c.set(m, "ic", {1.0, 2.0, 3.0, 4.0}), E_BADPARM);
  EXPECT_FALSE(fields(m).given[mosGivenIcvgs]) << "a rejected vector changes nothing";
  EXPECT_EQ(c.set(m, "ic", {5.0, 2.0, -3.0}), OK);
  EXPECT_EQ(fields(m).icvds, 5.0);
  EXPECT_EQ(fields(m).icvgs, 2.0);
  EXPECT_EQ(fields(m).icvbs, -3.0);
}

// Each terminal keeps an internal node of its own exactly when it has a
// series resistance: its own, or sheet resistance times its squares.
TEST(Mos1Setup, InternalNodesFollowTheCollapseRules) {
  mos_setup_checks::expectInternalNodes(
      MOS1_DC_dev, mos_setup_checks::seriesResistanceCases(),
      [](DEVinstance* m) {
        const MOS1_instance& d = fields(m);
        return mos_setup_checks::TerminalNodes{{d.bulkNode, d.gateNode, d.sourceNode, d.drainNode},
                                               {d.bulkNodeInt, d.gateNodeInt, d.sourceNodeInt, d.drainNodeInt}};
      });
}

// A collapsed terminal whose internal node was given another node (as a
// nodeset on its name leaves it) is reported with the rule's condition.
TEST(Mos1Setup, CollapsedInternalNodeOfItsOwnIsReported) {
  const struct {
    std::int32_t MOS1_instance::*inner;
    const char* condition;
  } rules[] = {
      {&MOS1_instance::bulkNodeInt, "RB==0&&(RSH==0||NRB==0)"},
      {&MOS1_instance::gateNodeInt, "RG==0&&(RSH==0||NRG==0)"},
      {&MOS1_instance::sourceNodeInt, "RS==0&&(RSH==0||NRS==0&&INST_GIVEN(nrs)||OPTION(defnrs)==0&&!(INST_GIVEN(nrs)))"},
      {&MOS1_instance::drainNodeInt, "RD==0&&(RSH==0||NRD==0&&INST_GIVEN(nrd)||OPTION(defnrd)==0&&!(INST_GIVEN(nrd)))"},
  };
  for (const auto& rule : rules)
    mos_setup_checks::expectHeldApartReported(MOS1_DC_dev, rule.condition,
                                              [&](DEVinstance* m, int node) { fields(m).*rule.inner = node; });
}

// The four gate entries exist only with a gate oxide or an overlap
// capacitance; (b',g') only with tox or cgbo.
TEST(Mos1Setup, GateEntriesNeedOxideOrOverlap) {
  const struct {
    const char* keyword;
    double value;
    int entries;
  } cases[] = {{"kp", 2e-5, 24}, {"cgdo", 1e-10, 27}, {"cgbo", 1e-10, 28}, {"tox", 1e-7, 28}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keyword);
    PassiveCircuit c;
    DEVinstance* m = c.add(mosModel(c, "nm", {{k.keyword, k.value}}), "m1", {"d", "g", "s", "b"});
    ASSERT_EQ(c.setup(), OK);
    int bound = 0;
    for (Real80* cell : fields(m).elements)
      bound += cell != nullptr;
    EXPECT_EQ(bound, k.entries);
  }
}

// The load adds its entries cell by cell where the bulk is tied to the
// source, no terminal has a series resistance and drain, gate and source are
// apart (or on ground, whose cells are not stamped).
TEST(Mos1Setup, CellPlanOfTheTiedBulk) {
  const struct {
    const char* label;
    const char* nodes[4];
    std::vector<std::pair<const char*, double>> model;
    bool cellPlan;
  } cases[] = {
      {"tied bulk", {"d", "g", "s", "s"}, {{"tox", 1e-7}}, true},
      {"tied bulk on ground", {"d", "g", "0", "0"}, {{"tox", 1e-7}}, true},
      {"without the gate-bulk entry", {"d", "g", "s", "s"}, {{"cgdo", 1e-10}}, true},
      {"without gate entries", {"d", "g", "s", "s"}, {}, true},
      {"bulk apart", {"d", "g", "s", "b"}, {{"tox", 1e-7}}, false},
      {"gate on the drain", {"d", "d", "s", "s"}, {{"tox", 1e-7}}, false},
      {"drain resistance", {"d", "g", "s", "s"}, {{"tox", 1e-7}, {"rd", 10}}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    DEVmodel* model = c.model(MOS1_DC_dev.name, "nm");
    for (const auto& [keyword, value] : k.model)
      c.setModel(model, keyword, value);
    DEVinstance* m = c.add(model, "m1", {k.nodes[0], k.nodes[1], k.nodes[2], k.nodes[3]});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(m).entryMasks.cellPlan, k.cellPlan);
  }
}

// tox 1e-7 m and nsub 1e15 cm^-3 without kp, u0, phi, gamma, vt0: u0 = 600,
// kp = cox u0 1e-4, phi = 2 vt ln(nsub / ni), gamma = sqrt(2 q eps nsub) /
// cox, and vt0 from the work function (tpg 1: 3.25 - Eg / 2 ... ; tpg 0:
// 3.2). At the nominal temperature the values hold unchanged.
TEST(Mos1Temperature, ProcessParametersFromOxideAndDoping) {
  for (double tpg : {1.0, 0.0}) {
    SCOPED_TRACE("tpg " + std::to_string(tpg));
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m =
        c.add(mosModel(c, "nm", {{"tox", 1e-7}, {"nsub", 1e15}, {"tpg", tpg}}), "m1", {"d", "g", "0", "0"});
    c.set(m, "w", 2e-5);
    c.set(m, "l", 1e-5);
    ASSERT_EQ(c.setup(), OK);
    const double cox = 3.45314379969e-11 / 1e-7;
    const double vt = kRoomKelvin * kBoltzmannOverCharge;
    const double phi = 2 * vt * std::log(1e15 * 6.89655172413793e-11);
    const double gamma = std::sqrt(1e15 * kCharge * 0.0002071886279814) / cox;
    const double eg = energyGap(kRoomKelvin);
    const double wkf = tpg == 0 ? 3.2 : eg / 2 + 3.25 - eg * 0.5;
    const double vt0 = wkf - (eg * 0.5 + 3.25 + phi * 0.5) + std::sqrt(phi) * gamma + phi;
    const MOS1_instance& d = fields(m);
    EXPECT_NEAR(d.betaAtTemp, 2 * cox * 600e-4, 1e-12 * cox);
    EXPECT_NEAR(d.phiAtTemp, phi, 1e-12);
    EXPECT_NEAR(mos1Model(m->model).gammaUsed, gamma, 1e-12);
    EXPECT_NEAR(d.vtoAtTemp, vt0, 1e-12);
    EXPECT_NEAR(d.gateOxideCap, 2e-10 * cox, 1e-12 * 2e-10 * cox);
    EXPECT_TRUE(c.errors().empty());
  }
}

// The messages of the pass: the doping below the intrinsic density (kp is
// still derived, phi keeps its value), a sidewall potential other than pb,
// and a channel without length, which stops the analysis.
TEST(Mos1Temperature, MessagesAndTheirEffects) {
  {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"tox", 1e-7}, {"nsub", 1e10}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(c.errors(), std::vector<std::string>{"Model 'nm':NSUB parameter must be > NI (1.45e10 cm-3)"});
    EXPECT_NEAR(fields(m).phiAtTemp, 0.6, 1e-12);
    EXPECT_NEAR(fields(m).betaAtTemp, 3.45314379969e-4 * 600e-4, 1e-15);
  }
  mos_setup_checks::expectSidewallAndLengthMessages(MOS1_DC_dev, 0.6e-6);
}

// Without area saturation currents both junctions use is; without is either
// they are never limited.
TEST(Mos1Temperature, CriticalVoltages) {
  for (double is : {1e-14, 0.0}) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"is", is}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const double vt = kRoomKelvin * kBoltzmannOverCharge;
    const double expected = is == 0 ? 1e100 : vt * std::log(vt * 0.707106781186547 / is);
    EXPECT_NEAR(fields(m).vcritSource, expected, 1e-12 * expected);
    EXPECT_EQ(fields(m).vcritDrain, fields(m).vcritSource);
  }
}

TEST(Mos1Audit, SeriesResistancesBelowTheirFloor) {
  mos_setup_checks::expectAuditFindings(
      MOS1_DC_dev, {{"rd", 0, {}}, {"rd", 1e-9, {"m1 7 RD < 1e-07"}}, {"rd", -1, {"m1 7 RD < 1e-07"}}, {"rd", 1, {}}});
}

} // namespace
} // namespace mos1_setup_test
