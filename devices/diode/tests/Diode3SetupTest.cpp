// The geometric diode's registration, dependent defaults, geometry,
// temperature laws with their messages, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devicetypes/ModelMapLookup.h"
#include "devices/diode/tests/Diode3TestCircuit.h"

namespace diode3_setup_test {

using diode3_test::diode3Model;
using diode3_test::fields;
using diode3_test::kBoltzmannOverCharge;
using diode3_test::kRoomKelvin;
using diode3_test::loadAt;
using diode3_test::PassiveCircuit;

// Levels 0 and 1 both resolve to the plain diode, and 3 selects the geometric one. The fourth
// argument stays empty throughout, so the rows differ in level alone.
TEST(Diode3Setup, LevelThreeSelectsTheGeometricDiode) {
  const struct {
    int level;
    const char* device;
  } cases[] = {{0, "Diode"}, {1, "Diode"}, {3, "DIODE3"}};
  for (const auto& k : cases) {
    const int index = findModelMapEntry(PassiveCircuit::modelMap(), "D", k.level, "");
    // This has to be an ASSERT: a negative index cast to size_t below would read far outside the
    // entries.
    ASSERT_GE(index, 0) << k.level;
    EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, k.device);
  }
}

TEST(Diode3Setup, DependentDefaultsAndSecondKeywords) {
  const struct {
    // The lists' backing arrays live as long as this array because it is aggregate-initialised.
    // Copying a row's list into a longer-lived object would leave it dangling.
    std::initializer_list<std::pair<const char*, double>> params;
    double eg, php;
  } cases[] = {{{}, 1.11, 0.8}, {{{"tlev", 2}}, 1.16, 0.8}, {{{"tlev", 2}, {"eg", 1.2}, {"pb", 0.7}}, 1.2, 0.7}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVmodel* m = diode3Model(c, "dm", k.params);
    c.add(m, "d1", {"1", "0"});
    ASSERT_EQ(c.setup(), OK);
    // The leading :: picks the global accessor to the model's fields. Unqualified, the name means
    // the test helper that builds a model, brought in by the using-declaration above.
    EXPECT_EQ(::diode3Model(m).eg, k.eg);
    EXPECT_EQ(::diode3Model(m).php, k.php);
  }
  PassiveCircuit c;
  // "m", "n" and "js" must land in mj, nf and is, while "area" and "pj" on the model act as
  // defaults for instances that set neither.
  DEVmodel* m = diode3Model(c, "dm", {{"area", 3}, {"pj", 4e-6}, {"m", 0.4}, {"n", 1.1}, {"js", 1e-15}});
  DEVinstance* byModel = c.add(m, "d1", {"1", "0"});
  DEVinstance* own = c.add(m, "d2", {"1", "0"});
  // On an instance, "value" and "value_1" are further keywords for area and pj and override the
  // model's 3 and 4e-6. "m" here sets mult, whereas on the model it sets the grading mj.
  c.set(own, "value", 2.0);
  c.set(own, "value_1", 1e-6);
  c.set(own, "m", 5.0);
  ASSERT_EQ(c.setup(), OK);
  const DIODE3_model& model = ::diode3Model(m);
  EXPECT_EQ(model.mj, 0.4);
  EXPECT_EQ(model.nf, 1.1);
  EXPECT_EQ(model.is, 1e-15);
  EXPECT_EQ(fields(byModel).area, 3.0);
  EXPECT_EQ(fields(byModel).pj, 4e-6);
  EXPECT_EQ(fields(own).area, 2.0);
  EXPECT_EQ(fields(own).pj, 1e-6);
  EXPECT_EQ(fields(own).mult, 5.0);
  // The scale is area times mult: 2 * 5 = 10.
  EXPECT_EQ(c.askReal(own, "scale"), 10.0);
}

// Drawn sizes: area (w shrink + xw)(l shrink + xw), perimeter 2 w + 4 xw + 2 l
// (without the shrink); one size alone leaves "area" and "pj" in force.
TEST(Diode3Setup, GeometryFromDrawnSizes) {
  const struct {
    double l, w;
    // First row: area (1e-6 * 0.5 + 1e-7)(2e-6 * 0.5 + 1e-7) = 6e-7 * 1.1e-6 = 6.6e-13, perimeter
    // 2e-6 + 4e-7 + 4e-6 = 6.4e-6. In the second row w is 0, so the values set below apply.
    double area, perimeter;
  } cases[] = {{2e-6, 1e-6, 6.6e-13, 6.4e-6}, {2e-6, 0, 1e-12, 5e-6}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVinstance* d = c.add(diode3Model(c, "dm", {{"shrink", 0.5}, {"xw", 1e-7}, {"cjsw", 1e-10}, {"cjo", 1e-3}}),
                           "d1", {"1", "0"});
    c.set(d, "l", k.l);
    c.set(d, "w", k.w);
    // Set in both rows, so the first also shows that a full pair of drawn sizes takes precedence
    // over "area" and "pj".
    c.set(d, "area", 1e-12);
    c.set(d, "pj", 5e-6);
    c.set(d, "mult", 2.0);
    ASSERT_EQ(c.setup(), OK);
    // The factor 2 here and in the two capacitances is mult; the tolerances scale with the
    // geometry to stay relative.
    EXPECT_NEAR(c.askReal(d, "scale"), 2 * k.area, 1e-12 * k.area);
    EXPECT_NEAR(c.askReal(d, "CJt"), 2 * k.area * 1e-3, 1e-15 * k.area) << "at the nominal temperature";
    EXPECT_NEAR(c.askReal(d, "CJSWt"), 2 * k.perimeter * 1e-10, 1e-22 * k.perimeter);
  }
}

// Breakdown voltage: |bv| - tcv dT ("tlev" 0) or (1 - tcv dT) |bv| (else),
// lowered by vt nf ln(ibv / isbv) where "ibv" exceeds is (1 - exp(-|bv| / (vt nf))).
// The capacitance scales by (1 + mj B(T)) / (1 + mj B(Tnom)), B(T) =
// 4e-4 (T - 300.15) - (pb(T) - pb0) / pb0: exactly cjo at the nominal
// temperature, whatever that is, and rising with T.
TEST(Diode3Temperature, BreakdownAndCapacitanceLaws) {
  // The first two rows are 10 degrees above nominal: 10 - 0.01 * 10 = 9.9 and (1 - 0.01 * 10) * 10
  // = 9.0. A negative "bv" counts by its magnitude. The third stays at nominal, leaving just the
  // "ibv" term, vt ln(1e11), about 0.655 V.
  const double vt = kBoltzmannOverCharge * kRoomKelvin;
  const struct {
    const char* label;
    std::initializer_list<std::pair<const char*, double>> params;
    double celsius;
    double bv;
  } cases[] = {
      {"tlev 0", {{"bv", -10}, {"tcv", 0.01}, {"tlev", 0}}, 37, 9.9},
      {"tlev 1", {{"bv", 10}, {"tcv", 0.01}, {"tlev", 1}}, 37, 9.0},
      {"ibv correction", {{"bv", 10}, {"is", 1e-14}, {"ibv", 1e-3}}, 27, 10 - vt * std::log(1e-3 / 1e-14)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    DEVinstance* d = c.add(diode3Model(c, "dm", k.params), "d1", {"1", "0"});
    c.set(d, "temp", k.celsius);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(c.askReal(d, "BVt"), k.bv, 1e-9);
  }
  const auto eg = [](double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); };
  // These are the expectations for the 100 C row, with 0.8 and 0.5 standing for the defaults of pb
  // and mj. pb falls to about 0.68 V, which makes the capacitance ratio about 1.09.
  const double hot = 373.15, vtHot = kBoltzmannOverCharge * hot, fact2 = hot / kRoomKelvin;
  const double pbHot = fact2 * 0.8 - vtHot * (3 * std::log(fact2) - eg(hot) / vtHot + 43.11319457031268);
  const double ratioHot = 1 + 0.5 * (4e-4 * (hot - kRoomKelvin) - (pbHot - 0.8) / 0.8);
  const struct {
    double tnom, celsius, ratio, tolerance;
  } caps[] = {{27, 27, 1, 1e-12}, {50, 50, 1, 1e-12}, {27, 100, ratioHot, 1e-6}};
  // The 50/50 row has a nominal temperature away from 300.15 K, so B(T) is not zero there. The
  // ratio is 1 because numerator and denominator are equal.
  for (const auto& k : caps) {
    SCOPED_TRACE(k.celsius);
    PassiveCircuit c;
    DEVinstance* d = c.add(diode3Model(c, "dm", {{"cjo", 1e-12}, {"tnom", k.tnom}}), "d1", {"1", "0"});
    c.set(d, "temp", k.celsius);
    ASSERT_EQ(c.setup(), OK);
    EXPECT_NEAR(fields(d).cjT / 1e-12, k.ratio, k.tolerance);
  }
}

// The saturation current: is exp(A / nf) with A = eg / vt(Tnom) - eg / vt(T)
// + xti ln(T / Tnom) under "tlev" 0; the sidewall part per unit of area.
TEST(Diode3Temperature, SaturationCurrent) {
  PassiveCircuit c;
  DEVinstance* d = c.add(diode3Model(c, "dm", {{"is", 1e-14}, {"jsw", 1e-9}, {"nf", 1.2}}), "d1", {"1", "0"});
  c.set(d, "area", 2.0);
  c.set(d, "pj", 1e-5);
  c.set(d, "temp", 100.0);
  ASSERT_EQ(c.setup(), OK);
  const double t = 373.15, vt = kBoltzmannOverCharge * t, vtnom = kBoltzmannOverCharge * kRoomKelvin;
  const double a = 1.11 / vtnom - 1.11 / vt + 3 * std::log(t / kRoomKelvin);
  // isT is per unit of area, so the sidewall current 1e-9 * 1e-5 is divided by the area 2: 1e-14 +
  // 5e-15 = 1.5e-14 before the temperature factor. The "ISt" readback multiplies the area back in.
  const double expected = (1e-14 + 1e-9 * 1e-5 / 2) * std::exp(a / 1.2);
  EXPECT_NEAR(fields(d).isT, expected, 1e-12 * expected);
  EXPECT_NEAR(c.askReal(d, "ISt"), 2 * expected, 2e-12 * expected);
}

// In the 127 C rows, 0.01 per degree over 100 degrees is 1, more than the default potential of
// 0.8. The unsupported "tlevc" row expects three messages, since the instance checks still run
// after the model's complaint.
TEST(Diode3Temperature, MessagesStopTheAnalysis) {
  const struct {
    std::initializer_list<std::pair<const char*, double>> params;
    double celsius;
    std::vector<std::string> texts;
  } cases[] = {
      {{{"tlevc", 1}, {"tpb", 0.01}}, 127,
       {"Instance 'd1':Parameter VJ (PB) is too small at this temperature.\nIncrease VJ (PB) or lower temperature "
        "to resolve"}},
      {{{"tlevc", 1}, {"tphp", 0.01}}, 127,
       {"Instance 'd1':Parameter PHP is too small at this temperature.\nIncrease PHP or lower temperature to "
        "resolve"}},
      {{{"tlev", 3}}, 27, {"Model 'dm':Unsupported value for TLEV. Must be 0 to 2"}},
      {{{"tlevc", 2}},
       27,
       {"Model 'dm':Unsupported value for TLEVC. Must be 0 or 1",
        "Instance 'd1':Parameter VJ (PB) is too small at this temperature.\nIncrease VJ (PB) or lower temperature "
        "to resolve",
        "Instance 'd1':Parameter PHP is too small at this temperature.\nIncrease PHP or lower temperature to "
        "resolve"}},
  };
  for (const auto& k : cases) {
    // The first text doubles as the row's label, so a row needs at least one.
    SCOPED_TRACE(k.texts[0]);
    PassiveCircuit c;
    DEVinstance* d = c.add(diode3Model(c, "dm", k.params), "d1", {"1", "0"});
    c.set(d, "temp", k.celsius);
    EXPECT_NE(c.setup(), OK);
    // The whole list is compared, so an extra message or a changed order fails too.
    EXPECT_EQ(c.errors(), k.texts);
  }
}

TEST(Diode3Setup, SeriesResistanceNodeAndAudit) {
  PassiveCircuit c;
  DEVinstance* plain = c.add(diode3Model(c, "plain", {{"cjo", -1e-12}}), "d1", {"1", "0"});
  DEVinstance* resistive = c.add(diode3Model(c, "resistive", {{"rs", 1e-9}, {"nf", 0.01}}), "d2", {"1", "0"});
  c.add(diode3Model(c, "big", {{"cjo", 11}}), "d3", {"1", "0"});
  // Audit findings do not stop the setup: it must succeed with all of these out-of-range values.
  ASSERT_EQ(c.setup(), OK);
  // Without "rs" the internal node is the positive node itself; even 1e-9 ohm gets a node of its
  // own, although the audit reports it.
  EXPECT_EQ(fields(plain).innerNode, fields(plain).posNode);
  EXPECT_EQ(fields(resistive).innerNode, c.node("d2#PP"));
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"d1 7 CJO < 0", "d2 7 NF < 0.05", "d2 7 RS < 1e-07",
                                                         "d3 8 CJO > 10"}));
  // Starting from 0 shows that the call writes the weight, which it does without a model or
  // instance.
  double weight = 0;
  DIODE3_dev.DEVweight(nullptr, nullptr, &weight);
  EXPECT_EQ(weight, 0.3);
}

} // namespace diode3_setup_test
