// The level-2 registration, parameters and their defaults, the internal
// nodes behind the series resistances (bulk and gate squares count only when
// given), the temperature pass with the derivations from nsub and its
// messages, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devicetypes/ModelMapLookup.h"
#include "devices/mos/tests/MosSetupChecks.h"
#include "devices/mos2/tests/Mos2TestCircuit.h"

using namespace mos2_test;

namespace mos2_setup_test {
namespace {

TEST(Mos2Setup, NmosAndPmosSelectTheDeviceAtLevelTwoOnly) {
  mos_setup_checks::expectSelectedByLevel(2, "MOS2");
  for (const char* type : {"NMOS", "PMOS"}) {
    const int unlevelled = findModelMapEntry(PassiveCircuit::modelMap(), type, 0, "");
    if (unlevelled >= 0) {
      EXPECT_NE(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(unlevelled)].internalName, "MOS2");
    }
  }
  PassiveCircuit c;
  DEVinstance* m = c.add(mos2Model(c, "nm"), "m1", {"d", "g", "0", "0"});
  double weight = 0;
  MOS2_DC_dev.DEVweight(c, m, &weight);
  EXPECT_EQ(weight, 0.3);
  EXPECT_STREQ(MOS2_DC_dev.noiseSourceNames[1], "id");
  EXPECT_EQ(kMos2InstanceParmCount, 33);
  EXPECT_EQ(kMos2ModelParmCount, 63);
}

TEST(Mos2Setup, AliasesAndDefaults) {
  PassiveCircuit c;
  c.options().defl = 3e-6;
  DEVmodel* model = mos2Model(c, "nm", {{"vto", 0.7}, {"uo", 450}, {"dw", 1e-7}, {"dl", 2e-7}, {"w", 2e-5}});
  const MOS2_model& f = ::mos2Model(model);
  EXPECT_EQ(f.vt0, 0.7);
  EXPECT_TRUE(f.given[mos2Given_vt0]);
  EXPECT_EQ(f.u0, 450);
  EXPECT_EQ(f.wd, 1e-7);
  EXPECT_EQ(f.ld, 2e-7);
  DEVinstance* m = c.add(model, "m1", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(m).w, 2e-5);
  EXPECT_EQ(fields(m).l, 3e-6);
  EXPECT_NEAR(fields(m).effLength, 3e-6 - 4e-7, 1e-20);
  DEVmodel* bare = mos2Model(c, "bare");
  c.add(bare, "m2", {"d", "g", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(::mos2Model(bare).tox, 1e-7);
  EXPECT_EQ(::mos2Model(bare).u0, 600);
  EXPECT_EQ(::mos2Model(bare).kp, 2.07189e-5);
  int status = OK;
  c.ask(m, "cdrain", &status);
  EXPECT_NE(status, OK) << "a level-1 readback";
}

// "ic" with two values sets vds and vgs only; four values are refused.
TEST(Mos2Setup, InitialConditionVector) {
  PassiveCircuit c;
  DEVinstance* m = c.add(mos2Model(c, "nm"), "m1", {"d", "g", "0", "0"});
  EXPECT_EQ(c.set(m, "icvbs", -1.0), OK);
  EXPECT_EQ(c.set(m, "ic", {1.0, 2.0}), OK);
  EXPECT_EQ(fields(m).icvds, 1.0);
  EXPECT_EQ(fields(m).icvgs, 2.0);
  EXPECT_EQ(fields(m).icvbs, -1.0);
  EXPECT_EQ(c.set(m, "ic", {1.0, 2.0, 3.0, 4.0}), E_BADPARM);
}

// Unlike level 1, bulk and gate squares take part only when given.
TEST(Mos2Setup, InternalNodesFollowTheCollapseRules) {
  std::vector<mos_setup_checks::InternalNodeCase> cases = mos_setup_checks::seriesResistanceCases();
  cases.push_back({"rsh, drain squares given", {{"rsh", 10}}, {{"nrd", 1}}, 0, false, false, false, true});
  mos_setup_checks::expectInternalNodes(
      MOS2_DC_dev, cases,
      [](DEVinstance* m) {
        const MOS2_instance& d = fields(m);
        return mos_setup_checks::TerminalNodes{{d.bulkNode, d.gateNode, d.sourceNode, d.drainNode},
                                               {d.bulkNodeInt, d.gateNodeInt, d.sourceNodeInt, d.drainNodeInt}};
      });
}

// nsub 1e15 cm^-3 alone: phi = 2 vt ln(nsub / ni), gamma = sqrt(2 q eps
// nsub) / cox, vt0 from the work function with tpg 1, the depletion factor
// xd = sqrt(2 eps / (q nsub)); kp from u0 600 and tox 1e-7. At the nominal
// temperature the values hold unchanged.
TEST(Mos2Temperature, ProcessParametersFromDoping) {
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* m = c.add(mos2Model(c, "nm", {{"nsub", 1e15}, {"delta", 1}}), "m1", {"d", "g", "0", "0"});
  c.set(m, "w", 2e-5);
  c.set(m, "l", 1e-5);
  ASSERT_EQ(c.setup(), OK);
  const double cox = 3.45314379969e-11 / 1e-7;
  const double vt = kRoomKelvin * kBoltzmannOverCharge;
  const double phi = 2 * vt * std::log(1e15 * 6.89655172413793e-11);
  const double gamma = std::sqrt(1e15 * kCharge * 2.071886279814e-4) / cox;
  const double eg = energyGap(kRoomKelvin);
  const double vt0 = (3.25 + 0.5 * eg - eg * 0.5) - (0.5 * eg + 3.25 + phi * 0.5) + std::sqrt(phi) * gamma + phi;
  const MOS2_instance& d = fields(m);
  const MOS2_model& f = ::mos2Model(m->model);
  EXPECT_NEAR(d.betaAtTemp, 2 * cox * 600e-4, 1e-12 * cox);
  EXPECT_NEAR(d.phiAtTemp, phi, 1e-12);
  EXPECT_NEAR(f.gammaUsed, gamma, 1e-12);
  EXPECT_NEAR(d.vtoAtTemp, vt0, 1e-12);
  EXPECT_NEAR(f.xd, std::sqrt(2.071886279814e-16 / (1e15 * kCharge)), 1e-18);
  EXPECT_EQ(f.nsubEff, 1e15);
  // The narrow-channel term: (pi/4) eps_si L delta / (W L cox).
  EXPECT_NEAR(d.narrowFactor, 8.13627839467144e-11 / (2e-5 * cox), 1e-12);
  EXPECT_TRUE(c.errors().empty());
}

// The messages of the pass: doping at or below the intrinsic density keeps
// phi, gamma and vt0 and leaves no junction capacitance by default; a
// sidewall potential other than pb; a channel without length, which stops
// the analysis.
TEST(Mos2Temperature, MessagesAndTheirEffects) {
  {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* m = c.add(mos2Model(c, "nm", {{"nsub", 1e9}}), "m1", {"d", "g", "0", "0"});
    c.set(m, "ad", 1e-10);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(c.errors(), std::vector<std::string>{"Model 'nm':NSUB parameter < NI"});
    EXPECT_NEAR(fields(m).phiAtTemp, 0.6, 1e-12);
    EXPECT_EQ(::mos2Model(m->model).nsubEff, 0);
    EXPECT_EQ(fields(m).bdZeroBiasCap, 0);
  }
  mos_setup_checks::expectSidewallAndLengthMessages(MOS2_DC_dev, 0.6e-6);
}

// mj = 1 takes the logarithmic grading term instead of dividing by zero;
// "temp" overrides "t_abs", which overrides "t_rel_global".
TEST(Mos2Temperature, GradingOfOneAndTemperatureOverrides) {
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVmodel* model = mos2Model(c, "nm", {{"mj", 1}, {"cj", 1e-4}, {"t_rel_global", 10}, {"t_abs", 50}});
  DEVinstance* m1 = c.add(model, "m1", {"d", "g", "0", "0"});
  DEVinstance* m2 = c.add(model, "m2", {"d", "g", "0", "0"});
  c.set(m1, "ad", 1e-10);
  c.set(m2, "temp", 75);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_TRUE(std::isfinite(fields(m1).bdCapCoefC));
  EXPECT_NEAR(fields(m1).temperature, 323.15, 1e-12);
  EXPECT_NEAR(fields(m2).temperature, 348.15, 1e-12);
}

TEST(Mos2Audit, SeriesResistancesBelowTheirFloor) {
  mos_setup_checks::expectAuditFindings(MOS2_DC_dev,
                                        {{"rd", 0, {}}, {"rd", 1e-8, {"m1 7 RD < 1e-07"}}, {"rd", 1, {}}});
}

} // namespace
} // namespace mos2_setup_test
