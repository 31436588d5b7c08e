// The diode's registration, parameters, internal node, state block,
// temperature laws with their messages, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/NodeTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/diode/tests/DiodeTestCircuit.h"

using namespace diode_test;

namespace {

// Level 0 stands for a model line that gives no level. It has to reach the same entry as level 1,
// so both passes expect one internal name.
TEST(DiodeSetup, ModelTypeDSelectsTheDiodeWithAndWithoutLevel) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), "D", level, "");
    // This has to stop the test, not just record a failure: a negative index cast to std::size_t
    // would turn into a huge subscript on the next line.
    ASSERT_GE(index, 0);
    const ModelMapEntry& entry = PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)];
    EXPECT_EQ(entry.internalName, "Diode");
  }
}

// Each keyword is set through the parameter interface and read straight from the field behind it,
// so a second keyword with storage of its own would leave the field unchanged and fail here.
TEST(DiodeSetup, SecondKeywordsShareTheirValue) {
  PassiveCircuit c;
  DEVmodel* m = diodeModel(c, "dm");
  DEVinstance* d = c.add(m, "d1", {"1", "0"});
  const struct {
    const char* keyword;
    double value;
    const double* field;
  } instanceCases[] = {{"m", 3, &fields(d).mult}, {"value", 2, &fields(d).area}};
  for (const auto& k : instanceCases) {
    ASSERT_EQ(c.set(d, k.keyword, k.value), OK) << k.keyword;
    EXPECT_EQ(*k.field, k.value) << k.keyword;
  }
  // The leading :: names the global accessor that views a DEVmodel as a DIODE1_model. The helper
  // of the same name in diode_test creates a new model instead.
  const DIODE1_model& model = ::diodeModel(m);
  const struct {
    const char* keyword;
    double value;
    // tnom is kept in degrees Celsius as given: 50 must read back as 50, so no kelvin offset may
    // be added when the parameter is set.
    const double* field;
  } modelCases[] = {{"ibv", 1e-3, &model.ibv}, {"ibvl", 1e-6, &model.ibvl}, {"t_measured", 50, &model.tnom},
                    {"cj0", 1e-12, &model.cjo}};
  for (const auto& k : modelCases) {
    ASSERT_EQ(c.setModel(m, k.keyword, k.value), OK) << k.keyword;
    EXPECT_EQ(*k.field, k.value) << k.keyword;
  }
  // off is a flag and not a number: 5 is accepted and reads back as 1.
  EXPECT_EQ(c.set(d, "off", 5.0), OK);
  EXPECT_EQ(c.ask(d, "off").integer(), 1);
}

// A wide value takes two double slots and starts on an even one. From slot 7, five doubles end at
// 12, while four wide values move up to 8 and end at 8 + 4 * 2 = 16.
TEST(DiodeSetup, StateBlockIsFiveDoublesOrFourWideValues) {
  const struct {
    int conv;
    int base;
    int next;
  } cases[] = {{0, 7, 12}, {3, 8, 16}, {5, 8, 16}};
  for (const auto& k : cases) {
    PassiveCircuit c(k.conv);
    DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    // An odd start makes the rounding visible; from slot 8 every precision would begin at 8. The
    // callback is called again by hand, so the place that the setup chose does not matter.
    int next = 7;
    ASSERT_EQ(DIODE1_dev.DEVassignStates(c, d, &next), OK);
    EXPECT_EQ(d->firstState, k.base) << "conv " << k.conv;
    EXPECT_EQ(next, k.next) << "conv " << k.conv;
  }
}

// Both callbacks get null for their first two arguments, so their answers must not depend on a
// circuit or a model.
TEST(DiodeSetup, WeightAndCapabilities) {
  double weight = 0;
  DIODE1_dev.DEVweight(nullptr, nullptr, &weight);
  EXPECT_EQ(weight, 0.095);
  DeviceCapabilities answer;
  // Cleared first so that the true expected below has to be written by the callback.
  answer.transientRestart = false;
  DIODE1_dev.DEVcapabilities(nullptr, nullptr, &answer);
  EXPECT_TRUE(answer.advancedIteration);
  EXPECT_TRUE(answer.transientRestart);
}

// Without rs the inner node is P itself, under the same number, so code that works with innerNode
// needs no separate case for a missing resistance.
TEST(DiodeSetup, SeriesResistanceMakesTheInternalNode) {
  PassiveCircuit c;
  DEVinstance* plain = c.add(diodeModel(c, "plain"), "d1", {"1", "0"});
  DEVinstance* resistive = c.add(diodeModel(c, "resistive", {{"rs", 10}}), "d2", {"1", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(plain).innerNode, fields(plain).posNode);
  EXPECT_EQ(fields(resistive).innerNode, c.node("d2#internal"));
  EXPECT_NE(fields(resistive).innerNode, fields(resistive).posNode);
}

TEST(DiodeSetup, InternalNodeWithoutSeriesResistanceIsReported) {
  PassiveCircuit c;
  DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
  fields(d).innerNode = c.node("d1#internal"); // as a nodeset on the internal node leaves it
  EXPECT_NE(c.setup(), OK);
  // The whole list is compared, so a second message would fail the test as much as a wrong one.
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'd1': 'RS==0' is not valid for this device.\nThis is "
                                                 "possibly caused by a nodeset/initial condition\nattached to an "
                                                 "internal node"});
}

// An internal node that comes out as ground can never be a node of its own:
// the setup stops instead of asking for it again and again.
TEST(DiodeSetup, InternalNodeThatCannotBeMadeFailsTheSetup) {
  PassiveCircuit c;
  c.add(diodeModel(c, "dm", {{"rs", 10}}), "d1", {"1", "2"});
  // The alias has to exist before the setup, which looks the internal node up by this name and
  // then gets ground.
  ASSERT_EQ(CKTaddNodeAlias(c, "d1#internal", "0"), OK);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'd1': internal node 'd1#internal' cannot be made"});
}

// Saturation current, critical voltage and junction potential against their
// laws: eg(T) = 1.16 - 7.02e-4 T^2/(T + 1108), vj(T) from the gap at T.
TEST(DiodeTemperature, SaturationCurrentAndCriticalVoltage) {
  const struct {
    double celsius;
    double n;
    double xti;
  } cases[] = {{27, 1, 3}, {100, 1, 3}, {100, 1.5, 2}, {-40, 1, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.celsius);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* d =
        c.add(diodeModel(c, "dm", {{"is", 1e-14}, {"n", k.n}, {"xti", k.xti}, {"eg", 1.11}}), "d1", {"1", "0"});
    c.set(d, "area", 2.0);
    c.set(d, "temp", k.celsius);
    ASSERT_EQ(c.setup(), OK);
    const double t = k.celsius + 273.15, vt = kBoltzmannOverCharge * t, r = t / kRoomKelvin;
    // At 100 C with n 1 and xti 3, r is 1.2432 and vt 0.03215, so the exponent is 8.40 + 0.65 =
    // 9.05 and the current grows about 8500 times, to 8.5e-11 A. At 27 C both terms are 0.
    const double isT = 1e-14 * std::exp((r - 1) * 1.11 / (k.n * vt) + std::log(r) * k.xti / k.n);
    EXPECT_NEAR(fields(d).tIS, 2 * isT, 1e-12 * 2 * isT);
    // The area of 2 scales tIS but not vcrit, which is worked out from the current per unit area.
    EXPECT_NEAR(fields(d).vcrit, k.n * vt * std::log(k.n * vt / (std::sqrt(2.0) * isT)), 1e-12);
  }
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* d = c.add(diodeModel(c, "dm"), "d1", {"1", "0"});
  ASSERT_EQ(c.setup(), OK);
  // With is 1e-14 and n 1 at 300.15 K, vt is 0.025864 and the logarithm of 0.025864 / 1.414e-14 is
  // 28.23, which gives 0.7303 V.
  EXPECT_NEAR(fields(d).vcrit, 0.7303, 5e-5);
  EXPECT_NEAR(fields(d).tVJ, 1.0, 1e-12) << "the junction potential at the nominal temperature";
}

// The depletion capacitance scales by (1 + m B(T)) / (1 + m A(Tnom)): exactly
// cjo at the nominal temperature, whatever that is, and rising with T.
TEST(DiodeTemperature, CapacitanceIsCjoAtTheNominalTemperature) {
  // The 50 C row shows that the model's own tnom takes precedence over the circuit's nominal
  // 300.15 K. The last ratio is a rounded figure, hence its wider tolerance.
  const struct {
    double tnom;
    double celsius;
    double ratio;
    double tolerance;
  } cases[] = {{27, 27, 1, 1e-12}, {50, 50, 1, 1e-12}, {27, 100, 1.050, 2e-3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.celsius);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* d = c.add(diodeModel(c, "dm", {{"cjo", 1e-12}, {"tnom", k.tnom}}), "d1", {"1", "0"});
    c.set(d, "temp", k.celsius);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(fields(d).tCJ0 / 1e-12, k.ratio, k.tolerance);
  }
}

// The two temperature messages are listed and stop the analysis.
TEST(DiodeTemperature, MessagesStopTheAnalysis) {
  const struct {
    std::initializer_list<std::pair<const char*, double>> params;
    double celsius;
    const char* text;
  } cases[] = {
      {{{"vj", 0.1}}, 300,
       "Instance 'd1':VJ parameter is too small for simulation at this temperature.\nIncrease VJ or reduce "
       "temperature to resolve"},
      {{{"n", 0.01}}, 150,
       "Instance 'd1':The IS parameter adjusted for temperature has exceeded its maximum limit probably because the "
       "N parameter is too small.\nIncrease N or fix temperature to ambient using T_ABS parameter"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* d = c.add(diodeModel(c, "dm", k.params), "d1", {"1", "0"});
    c.set(d, "temp", k.celsius);
    EXPECT_NE(c.setup(), OK);
    EXPECT_EQ(c.errors(), std::vector<std::string>{k.text});
  }
}

TEST(DiodeTemperature, ClippedExponentGivesTheLargestSaturationCurrent) {
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* d = c.add(diodeModel(c, "dm", {{"n", 0.01}, {"maxexparg", 40}}), "d1", {"1", "0"});
  c.set(d, "temp", 150.0);
  // The result is not checked because only the stored current matters here. The exponent is cut to
  // maxexparg, so tIS is 1e-14 * exp(40), about 2354 A.
  c.setup();
  EXPECT_NEAR(fields(d).tIS, 1e-14 * std::exp(40.0), 1e-12 * fields(d).tIS);
}

TEST(DiodeSetup, AuditFindsSuspiciousParameters) {
  PassiveCircuit c;
  c.add(diodeModel(c, "big", {{"cjo", 11}}), "d1", {"1", "0"});
  c.add(diodeModel(c, "negative", {{"cjo", -1}}), "d2", {"1", "0"});
  c.add(diodeModel(c, "narrow", {{"n", 0.01}}), "d3", {"1", "0"});
  c.add(diodeModel(c, "thin", {{"rs", 1e-9}}), "d4", {"1", "0"});
  // The counterexample: an rs of exactly 0 means no resistance and must not count as a tiny one,
  // so d5 is missing from the expected list.
  c.add(diodeModel(c, "plain", {{"rs", 0}, {"n", 1}}), "d5", {"1", "0"});
  c.add(diodeModel(c, "transit", {{"tt", 1e-9}}), "d6", {"1", "0"});
  c.setup();
  // Findings are compared in order, which here is the order in which the devices were added.
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"d1 8 CJO > 10", "d2 7 CJO < 0", "d3 7 N < 0.05",
                                                         "d4 7 RS < 1e-07", "d6 9 TT <> 0 && CJ0=0"}));
}

} // namespace
