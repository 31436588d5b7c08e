// The level-3 registration and parameters, the internal nodes behind the
// series resistances with their given-instance rules and an unconnected bulk,
// the ask table, and the temperature pass with its doping-derived values and
// messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos3/tests/Mos3TestCircuit.h"

using namespace mos3_test;

namespace mos3_setup_test {
namespace {

TEST(Mos3Setup, NmosAndPmosAtLevelThreeSelectTheDevice) {
  mos_setup_checks::expectSelectedByLevel(3, "MOS3");
  EXPECT_EQ(kMos3InstanceParmCount, 53);
  EXPECT_EQ(kMos3ModelParmCount, 66);
}

// A second name sets the field and the given flag of the first.
TEST(Mos3Setup, AliasesSetTheirFirstNamesField) {
  const struct {
    const char* alias;
    double MOS3_model::*field;
    int given;
  } cases[] = {{"dl", &MOS3_model::ld, mos3Given_ld},          {"dw", &MOS3_model::wd, mos3Given_wd},
               {"input_delta", &MOS3_model::delta, mos3Given_delta}, {"t_measured", &MOS3_model::tnom, mos3Given_tnom},
               {"uo", &MOS3_model::u0, mos3Given_u0},          {"w", &MOS3_model::wmod, mos3Given_wmod},
               {"l", &MOS3_model::lmod, mos3Given_lmod},       {"vto", &MOS3_model::vt0, mos3Given_vt0}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVmodel* model = mosModel(c, "nm", {{k.alias, 0.25}});
    EXPECT_EQ(mos3Model(model).*k.field, 0.25) << k.alias;
    EXPECT_TRUE(mos3Model(model).given[k.given]) << k.alias;
  }
}

// "ic": vds, vgs, vbs; one to three values, each marked given.
TEST(Mos3Setup, InitialConditionVector) {
  PassiveCircuit c;
  DEVinstance* m = c.add(mosModel(c, "nm"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "ic", {1.5}), OK);
  EXPECT_EQ(fields(m).icvds, 1.5);
  EXPECT_FALSE(fields(m).given[mosGivenIcvgs]);
  EXPECT_EQ(c.set(m, "ic", {1.5, 2.0, -1.0, 4.0}), E_BADPARM);
  EXPECT_FALSE(fields(m).given[mosGivenIcvgs]) << "a rejected vector changes nothing";
  EXPECT_EQ(c.set(m, "ic", {1.5, 2.0}), OK);
  EXPECT_EQ(fields(m).icvgs, 2.0);
  EXPECT_FALSE(fields(m).given[mosGivenIcvbs]);
  EXPECT_EQ(c.set(m, "ic", {1.5, 2.0, -1.0}), OK);
  EXPECT_EQ(fields(m).icvbs, -1.0);
  EXPECT_TRUE(fields(m).given[mosGivenIcvbs]);
}

// Each terminal keeps an internal node of its own exactly when it has a
// series resistance. Bulk and gate take sheet resistance only with squares
// the instance gives; source and drain also with the options' squares.
TEST(Mos3Setup, InternalNodesFollowTheGivenInstanceRules) {
  mos_setup_checks::expectInternalNodes(
      MOS3_DC_dev,
      {
          {"no resistances", {}, {}, 0, false, false, false, false},
          {"rd", {{"rd", 10}}, {}, 0, false, false, false, true},
          {"rd 0 with rsh and squares", {{"rd", 0}, {"rsh", 10}}, {{"nrd", 2}}, 0, false, false, false, true},
          {"rsh, no squares given, option drain squares 1", {{"rsh", 10}}, {}, 1, false, false, false, true},
          {"rsh, drain squares given 0 over the option", {{"rsh", 10}}, {{"nrd", 0}}, 1, false, false, false, false},
          {"rsh, bulk and gate squares given", {{"rsh", 10}}, {{"nrb", 1}, {"nrg", 1}}, 0, true, true, false, false},
          {"rsh, bulk and gate squares given 0", {{"rsh", 10}}, {{"nrb", 0}, {"nrg", 0}}, 0, false, false, false,
           false},
      },
      [](DEVinstance* m) {
        const MOS3_instance& d = fields(m);
        return mos_setup_checks::TerminalNodes{
            {d.bulkNode, d.gateNode, d.sourceNode, d.drainNode},
            {d.bulkNodePrime, d.gateNodePrime, d.sourceNodePrime, d.drainNodePrime}};
      });
}

// An unconnected bulk terminal gets one node of its own, which is also the
// internal bulk node; with a bulk resistance the internal node is another.
TEST(Mos3Setup, UnconnectedBulkGetsANodeOfItsOwn) {
  for (double rb : {0.0, 10.0}) {
    SCOPED_TRACE("rb " + std::to_string(rb));
    PassiveCircuit c;
    DEVinstance* m = c.add(mosModel(c, "nm", {{"rb", rb}}), "m1", {"d", "g", "s", "b"});
    fields(m).bulkNode = -1;
    ASSERT_EQ(c.setup(), OK);
    const MOS3_instance& d = fields(m);
    EXPECT_EQ(d.bulkNode, c.node("m1#B"));
    EXPECT_GT(d.bulkNode, 0);
    if (rb == 0)
      EXPECT_EQ(d.bulkNodePrime, d.bulkNode);
    else
      EXPECT_EQ(d.bulkNodePrime, c.node("m1#bulk"));
  }
}

// A collapsed terminal whose internal node was given another node (as a
// nodeset on its name leaves it) is reported with the rule's condition.
TEST(Mos3Setup, CollapsedInternalNodeOfItsOwnIsReported) {
  const struct {
    std::int32_t MOS3_instance::*inner;
    const char* condition;
  } rules[] = {
      {&MOS3_instance::bulkNodePrime, "RB==0&&(RSH==0||NRB==0||!(INST_GIVEN(nrb)))"},
      {&MOS3_instance::drainNodePrime,
       "RD==0&&(RSH==0||NRD==0&&INST_GIVEN(nrd)||OPTION(defnrd)==0&&!(INST_GIVEN(nrd)))"},
  };
  for (const auto& rule : rules)
    mos_setup_checks::expectHeldApartReported(MOS3_DC_dev, rule.condition,
                                              [&](DEVinstance* m, int node) { fields(m).*rule.inner = node; });
}

// The asked rows that read the last load's results; the "_internal"
// voltages carry the model's polarity.
TEST(Mos3Ask, OperatingPointRows) {
  for (double type : {1.0, -1.0}) {
    PassiveCircuit c;
    DEVmodel* model = mosModel(c, "m");
    if (type < 0)
      c.setModel(model, "pmos", 1);
    DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    MOS3_instance& d = fields(m);
    d.vgs = 2;
    d.vbs = -0.5;
    d.vds = 1.5;
    d.vbd = -2;
    d.vgd = 0.5;
    d.lvgs = 2.25;
    d.gm = 3e-4;
    d.gmbs = 5e-5;
    d.gds = 2e-6;
    d.vdsat = 0.9;
    d.von = 0.7;
    d.capgd = 1e-15;
    const struct {
      const char* name;
      double expected;
    } rows[] = {{"vgb", 2.5},         {"vgs", 2},          {"vgd", 0.5},           {"lvgs", 2.25},
                {"vbs_internal", -0.5 * type}, {"vds_internal", 1.5 * type}, {"vbd_internal", -2 * type},
                {"vgs_internal", 2 * type},    {"gm", 3e-4},  {"gmbs", 5e-5}, {"gds", 2e-6}, {"vdsat", 0.9},
                {"von", 0.7},         {"capgd", 1e-15}};
    for (const auto& row : rows)
      EXPECT_EQ(c.askReal(m, row.name), row.expected) << row.name << " type " << type;
    int status = OK;
    c.ask(m, "ic", &status);
    EXPECT_NE(status, OK) << "\"ic\" is set only";
  }
}

// Without nsub the parameters stand; nsub 1e16 cm^-3 without phi, gamma and
// vt0 derives them (tpg 1 and tpg 0, the fixed work function 3.2), and the
// depletion factor with xd = sqrt(alpha).
TEST(Mos3Temperature, DopingDerivedValues) {
  {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"gamma", 0.5}, {"alpha", 2e-13}, {"xd", 7}, {"vto", 0.8}}), "m1",
                           {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const MOS3_model& model = mos3Model(m->model);
    EXPECT_EQ(model.effGamma, 0.5);
    EXPECT_EQ(model.effAlpha, 2e-13);
    EXPECT_EQ(model.xd, 0.0) << "replaced at every pass";
    EXPECT_NEAR(fields(m).tempVto, 0.8, 1e-12);
    EXPECT_NEAR(fields(m).tempPhi, 0.6, 1e-12);
  }
  for (double tpg : {1.0, 0.0}) {
    SCOPED_TRACE("tpg " + std::to_string(tpg));
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"nsub", 1e16}, {"tpg", tpg}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const double cox = 3.45314379969e-11 / 1e-7;
    const double phi = 2 * kBoltzmannOverCharge * kRoomKelvin * std::log(1e16 * 6.89655172413793e-11);
    const double gamma = std::sqrt(1e16 * kCharge * 0.0002071886279814) / cox;
    const double eg = energyGap(kRoomKelvin);
    const double wkfng = tpg == 0 ? 3.2 : 3.25 + 0.5 * eg - 0.5 * eg;
    const double vt0 = wkfng - (3.25 + 0.5 * eg + 0.5 * phi) + std::sqrt(phi) * gamma + phi;
    const double alpha = 2.071886279814e-16 / (1e16 * kCharge);
    const MOS3_model& model = mos3Model(m->model);
    EXPECT_NEAR(fields(m).tempPhi, phi, 1e-12);
    EXPECT_NEAR(model.effGamma, gamma, 1e-12);
    EXPECT_NEAR(fields(m).tempVto, vt0, 1e-12);
    EXPECT_NEAR(model.effAlpha, alpha, 1e-12 * alpha);
    EXPECT_NEAR(model.xd, std::sqrt(alpha), 1e-12 * std::sqrt(alpha));
    EXPECT_TRUE(c.errors().empty());
  }
}

// The messages of the pass: doping not above the intrinsic density (listed
// once however often the pass runs; the no-doping values), a sidewall
// potential other than pb, and a channel length of exactly 0, which stops
// the analysis.
TEST(Mos3Temperature, MessagesAndTheirEffects) {
  {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"nsub", 1e10}, {"gamma", 0.3}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(MOS3_DC_dev.DEVtemperature(m->model, c, &MOS3_DC_dev), OK);
    EXPECT_EQ(c.errors(), std::vector<std::string>{"Model 'nm':NSUB parameter < NI"});
    EXPECT_EQ(mos3Model(m->model).effGamma, 0.3);
    EXPECT_EQ(mos3Model(m->model).xd, 0.0);
    EXPECT_NEAR(fields(m).tempPhi, 0.6, 1e-12);
  }
  mos_setup_checks::expectSidewallAndLengthMessages(MOS3_DC_dev, 0.5e-6);
}

// The critical voltages from js with both areas, else from the parameter
// is, else never limited; the shunt conductance with the option's gmin.
TEST(Mos3Temperature, CriticalVoltagesAndShunt) {
  const double vt = kRoomKelvin * kBoltzmannOverCharge;
  const struct {
    double is, js, area;
    double expected;
  } cases[] = {{1e-14, 0, 0, vt * std::log(vt * 0.707106781186547 / 1e-14)},
               {1e-14, 1e-4, 1e-10, vt * std::log(vt * 0.707106781186547 / (1e-4 * 1e-10))},
               {0, 0, 0, 1e100}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    atRoomTemperature(c);
    c.options().newGmin = 1;
    c.options().mosGmin = 1e-12;
    DEVinstance* m = c.add(mosModel(c, "nm", {{"is", k.is}, {"js", k.js}}), "m1", {"d", "g", "0", "0"});
    c.set(m, "ad", k.area);
    c.set(m, "as", k.area);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(fields(m).vcrit_source, k.expected, 1e-12 * k.expected);
    EXPECT_EQ(fields(m).vcrit_drain, fields(m).vcrit_source);
    EXPECT_EQ(mos3Model(m->model).rdsConductance, 1e-12);
  }
}

// A grading coefficient of exactly 1 takes the logarithmic form of the
// forward-bias coefficient: q at fc pb from the polynomial equals the
// depletion charge there.
TEST(Mos3Temperature, GradingOfOneIsLogarithmic) {
  for (double mj : {1.0, 0.9999, 0.5}) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mosModel(c, "nm", {{"cbd", 1e-12}, {"mj", mj}, {"cjsw", 0}}), "m1", {"d", "g", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const MOS3_instance& d = fields(m);
    const double v = d.tempDepCap;
    const double arg = 1 - v / d.tempBulkPot;
    const double depletion = d.tempBulkPot * d.drainBotCap *
                             (mj == 1 ? -std::log(arg) : (1 - std::pow(arg, 1 - mj)) / (1 - mj));
    EXPECT_NEAR(v * (d.drainF2 + 0.5 * d.drainF3 * v) + d.drainF4, depletion, 1e-9 * depletion) << mj;
  }
}

TEST(Mos3Audit, SeriesResistancesBelowTheirFloor) {
  mos_setup_checks::expectAuditFindings(
      MOS3_DC_dev, {{"rd", 0, {}}, {"rd", 5e-8, {"m1 7 RD < 1e-07"}}, {"rd", -1, {"m1 7 RD < 1e-07"}}, {"rd", 1e-7, {}}});
}

} // namespace
} // namespace mos3_setup_test
