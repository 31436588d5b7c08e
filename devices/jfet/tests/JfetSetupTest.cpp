// The JFET's registration, parameters, internal nodes, state block,
// temperature laws with their message, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/NodeTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/jfet/tests/JfetTestCircuit.h"

using namespace jfet_test;

namespace jfet_setup_test {

// Runs the JFET's table entries through a small test circuit and compares the outcome with exact
// values, messages or closed-form laws. A typical case makes a model, adds an instance on nodes d,
// g and s, sets parameters and then calls setup(), after which polarity, internal nodes and
// temperature-dependent fields can be read. Cases that expect a refusal check both the failed
// status and the listed text. State, weight, capability and name queries call the JFET2_dev
// entries directly.
TEST(JfetSetup, TypeNamesSelectTheJfetWithAndWithoutLevel) {
  for (const char* type : {"NJF", "PJF"})
    for (int level : {0, 1}) {
      SCOPED_TRACE(std::string(type) + " level " + std::to_string(level));
      const int index = findModelMapEntry(PassiveCircuit::modelMap(), type, level, level == 1 ? "8" : "");
      // Must stop the test here: a negative index cast to size_t below would read far outside the
      // entries.
      ASSERT_GE(index, 0);
      EXPECT_EQ(PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)].internalName, "JFET2");
    }
}

TEST(JfetSetup, SecondKeywordsAndSpecialParameters) {
  PassiveCircuit c;
  DEVmodel* m = jfetModel(c, "jm");
  DEVinstance* j = c.add(m, "j1", {"d", "g", "s"});
  // Each row keeps a pointer into the instance, so the check after set() reads the field itself
  // and not a value copied when the table was built.
  const struct {
    const char* keyword;
    double value;
    const double* field;
  } instanceCases[] = {{"m", 3, &fields(j).mult},
                       {"value", 2, &fields(j).area},
                       {"ic_vds", 4, &fields(j).icvds},
                       {"ic-vgs", -1, &fields(j).icvgs}};
  for (const auto& k : instanceCases) {
    ASSERT_EQ(c.set(j, k.keyword, k.value), OK) << k.keyword;
    EXPECT_EQ(*k.field, k.value) << k.keyword;
  }
  const JFET2_model& model = ::jfetModel(m);
  ASSERT_EQ(c.setModel(m, "t_measured", 50), OK);
  EXPECT_EQ(model.tnom, 50);
  ASSERT_EQ(c.setModel(m, "vt0", -1.5), OK);
  EXPECT_EQ(model.vto, -1.5);
  // A flag is stored as 0 or 1, not as the number given: 5.0 reads back as 1.
  EXPECT_EQ(c.set(j, "off", 5.0), OK);
  EXPECT_EQ(c.ask(j, "off").integer(), 1);

  // "ic": the gate-source voltage first, the drain-source voltage second.
  fields(j).given[jfetGivenIcvds] = fields(j).given[jfetGivenIcvgs] = 0;
  // A single value touches only the gate-source side: icvds keeps the 4 from the table above, and
  // its given flag, cleared just before, stays clear.
  EXPECT_EQ(c.set(j, "ic", {0.5}), OK);
  EXPECT_EQ(fields(j).icvgs, 0.5);
  EXPECT_EQ(fields(j).icvds, 4.0);
  EXPECT_FALSE(fields(j).given[jfetGivenIcvds]);
  EXPECT_EQ(c.set(j, "ic", {-0.25, 3}), OK);
  EXPECT_EQ(fields(j).icvgs, -0.25);
  EXPECT_EQ(fields(j).icvds, 3.0);
  EXPECT_TRUE(fields(j).given[jfetGivenIcvds]);
  // A list of three is refused before anything is stored, so icvgs remains -0.25 and does not
  // become 1.
  EXPECT_EQ(c.set(j, "ic", {1, 2, 3}), E_BADPARM);
  EXPECT_EQ(fields(j).icvgs, -0.25);
  int status = OK;
  // "ic" can be set but not asked for; the refusal arrives through the status argument.
  c.ask(j, "ic", &status);
  EXPECT_EQ(status, E_BADPARM);
}

// "pjf" makes the device p-channel, also beside "njf"; a flag written without
// its given byte does not count.
TEST(JfetSetup, ChannelTypeFollowsTheGivenFlags) {
  const struct {
    bool njf, pjf, unmarkedPjf;
    double polarity;
  } cases[] = {{false, false, false, 1}, {true, false, false, 1}, {false, true, false, -1},
               {true, true, false, -1},  {false, false, true, 1}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVmodel* m = jfetModel(c, "jm");
    if (k.njf) {
      EXPECT_EQ(c.setModel(m, "njf", 1), OK);
    }
    if (k.pjf) {
      EXPECT_EQ(c.setModel(m, "pjf", 1), OK);
    }
    // Writes the field directly instead of through setModel, which leaves the given byte unset;
    // the polarity must stay 1.
    if (k.unmarkedPjf)
      ::jfetModel(m).pjf = 1;
    DEVinstance* j = c.add(m, "j1", {"d", "g", "s"});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(::jfetModel(m).polarity, k.polarity) << k.njf << k.pjf << k.unmarkedPjf;
    EXPECT_EQ(fields(j).loadScale, k.polarity);
  }
}

TEST(JfetSetup, SeriesResistancesMakeTheInternalNodes) {
  PassiveCircuit c;
  DEVinstance* plain = c.add(jfetModel(c, "plain"), "j1", {"d", "g", "s"});
  // Only rs is given, so the two sides differ: the source gets its own node j2#SP while the drain
  // collapses onto its terminal.
  DEVinstance* source = c.add(jfetModel(c, "source", {{"rs", 10}}), "j2", {"d", "g", "s"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(plain).sourcePrimeNode, fields(plain).sourceNode);
  EXPECT_EQ(fields(plain).drainPrimeNode, fields(plain).drainNode);
  EXPECT_EQ(fields(source).sourcePrimeNode, c.node("j2#SP"));
  EXPECT_EQ(fields(source).drainPrimeNode, fields(source).drainNode);

  PassiveCircuit n;
  DEVinstance* j = n.add(jfetModel(n, "jm"), "j1", {"d", "g", "s"});
  // A non-zero inner node counts as already assigned, so setup does not collapse it although RS is
  // 0. It then differs from the source node, which is what the message reports.
  fields(j).sourcePrimeNode = n.node("j1#SP"); // as a nodeset on the internal node leaves it
  EXPECT_NE(n.setup(), OK);
  EXPECT_EQ(n.errors(), std::vector<std::string>{"Instance 'j1': 'RS==0' is not valid for this device.\nThis is "
                                                 "possibly caused by a nodeset/initial condition\nattached to an "
                                                 "internal node"});
}

// An internal node that comes out as ground can never be a node of its own:
// the setup stops instead of asking for it again and again.
TEST(JfetSetup, InternalNodeThatCannotBeMadeFailsTheSetup) {
  PassiveCircuit c;
  c.add(jfetModel(c, "jm", {{"rd", 10}}), "j1", {"d", "g", "s"});
  // With rd at 10 the drain needs a node of its own, but the alias turns the name j1#DP into
  // ground, node 0.
  ASSERT_EQ(CKTaddNodeAlias(c, "j1#DP", "0"), OK);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'j1': internal node 'j1#DP' cannot be made"});
}

TEST(JfetSetup, StateBlockAndFixedAnswers) {
  // With conv 0 the block takes 17 - 7 = 10 values from the current position. With conv 3 or 5 it
  // starts one place later, at 8, and takes 24 - 8 = 16.
  const struct {
    int conv, base, next;
  } cases[] = {{0, 7, 17}, {3, 8, 24}, {5, 8, 24}};
  for (const auto& k : cases) {
    PassiveCircuit c(k.conv);
    DEVinstance* j = c.add(jfetModel(c, "jm"), "j1", {"d", "g", "s"});
    ASSERT_EQ(c.setup(), OK);
    int next = 7;
    ASSERT_EQ(JFET2_dev.DEVassignStates(c, j, &next), OK);
    EXPECT_EQ(j->firstState, k.base) << "conv " << k.conv;
    EXPECT_EQ(next, k.next) << "conv " << k.conv;
  }
  double weight = 0;
  // The weight is a constant, so the query has to work without a circuit or an instance.
  JFET2_dev.DEVweight(nullptr, nullptr, &weight);
  EXPECT_EQ(weight, 0.2);
  DeviceCapabilities answer;
  // Cleared first so that the check below proves the call sets it.
  answer.transientRestart = false;
  JFET2_dev.DEVcapabilities(nullptr, nullptr, &answer);
  EXPECT_TRUE(answer.advancedIteration);
  EXPECT_TRUE(answer.transientRestart);
  PassiveCircuit c;
  DEVinstance* j = c.add(jfetModel(c, "jm"), "j1", {"d", "g", "s"});
  YVector<const char*> names;
  // The names are available before setup has run, and their order is part of what is checked.
  ASSERT_EQ(JFET2_dev.DEVinternalNodeNames(c, j, &names), OK);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_STREQ(names[0], "BIG");
  EXPECT_STREQ(names[1], "BID");
}

// vto(T) = vto + vtotc dT; beta(T) = beta 1.01^(betatce dT);
// is(T) = is exp((r - 1) 1.11 / (n vt)) r^(xti / n);
// pb(T) = r pb - 3 vt ln r - r eg(Tnom) + eg(T), eg(T) = 1.16 - 7.02e-4 T^2 / (T + 1108);
// the capacitances by 1 + m ((T - Tnom) 4e-4 + 1 - pb(T) / pb). Tnom is "tnom"
// (27 degrees unless given), whatever the circuit's nominal temperature.
TEST(JfetTemperature, TemperatureLaws) {
  const auto eg = [](double t) { return 1.16 - 7.02e-4 * t * t / (t + 1108); };
  // At 27 degrees dT is 0 and r is 1, so each law must give back its nominal value; the other two
  // temperatures test both directions.
  for (double celsius : {27.0, 100.0, -40.0}) {
    SCOPED_TRACE(celsius);
    PassiveCircuit c;
    // Differs from 300.15 K on purpose: a law that used the circuit's nominal temperature would
    // miss the expected values.
    c.options().nomTemp = 350;
    DEVinstance* j = c.add(jfetModel(c, "jm",
                                     {{"vtotc", -2e-3},
                                      {"betatce", 0.5},
                                      {"n", 1.2},
                                      {"isr", 1e-12},
                                      {"cgs", 2e-12},
                                      {"cgd", 1e-12},
                                      {"m", 0.4}}),
                           "j1", {"d", "g", "s"});
    c.set(j, "temp", celsius);
    c.set(j, "dtemp", 40.0); // ignored beside "temp"
    ASSERT_EQ(c.setup(), OK);
    const double t = celsius + 273.15, tnom = kRoomKelvin, dT = t - tnom, r = t / tnom;
    const double vt = kBoltzmannOverCharge * t;
    const JFET2_instance& f = fields(j);
    EXPECT_EQ(f.devTemp, t);
    // The -2 is the model's default vto, as 1e-4, 1e-14, 3 and 1 below are those of beta, is, xti
    // and pb. At 100 degrees dT is 73, giving -2 - 0.146 = -2.146.
    EXPECT_NEAR(f.vtoT, -2 - 2e-3 * dT, 1e-12);
    EXPECT_NEAR(f.betaT, 1e-4 * std::pow(1.01, 0.5 * dT), 1e-16);
    const double isT = 1e-14 * std::exp((r - 1) * 1.11 / (1.2 * vt)) * std::pow(r, 3 / 1.2);
    EXPECT_NEAR(f.isT, isT, 1e-12 * isT);
    // The recombination current follows the same law as is, but with 2 in place of n = 1.2.
    const double isrT = 1e-12 * std::exp((r - 1) * 1.11 / (2 * vt)) * std::pow(r, 3 / 2.0);
    EXPECT_NEAR(f.isrT, isrT, 1e-12 * isrT);
    // pb is 1, so r pb is just r. At 100 degrees this gives about 0.930.
    const double pbT = r - 3 * vt * std::log(r) - r * eg(tnom) + eg(t);
    EXPECT_NEAR(f.pbT, pbT, 1e-12);
    // At 100 degrees: 1 + 0.4 (0.0292 + 0.070) = about 1.040, applied to both capacitances.
    const double k = 1 + 0.4 * (dT * 4e-4 + 1 - pbT);
    EXPECT_NEAR(f.cgsT, 2e-12 * k, 1e-24);
    EXPECT_NEAR(f.cgdT, 1e-12 * k, 1e-24);
    EXPECT_NEAR(f.vcrit, vt * std::log(vt / (std::sqrt(2.0) * isT)), 1e-12);
    // The tolerance is 0 because the query must return the stored field unchanged.
    EXPECT_NEAR(c.askReal(j, "VTOt"), f.vtoT, 0);
    EXPECT_NEAR(c.askReal(j, "PBt"), f.pbT, 0);
  }
  PassiveCircuit c;
  DEVinstance* j = c.add(jfetModel(c, "jm", {{"t_abs", 40}}), "j1", {"d", "g", "s"});
  // No "temp" is set on this instance, so dtemp counts: 40 + 273.15 + 5 = 318.15 K.
  c.set(j, "dtemp", 5.0);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_NEAR(fields(j).devTemp, 313.15 + 5, 1e-12) << "the model's absolute temperature plus dtemp";
}

// The gate junction potential falls with temperature; at or below 0 the
// depletion charge has no meaning and the message stops the analysis.
TEST(JfetTemperature, JunctionPotentialTooSmallStopsTheAnalysis) {
  PassiveCircuit c;
  DEVinstance* j = c.add(jfetModel(c, "jm", {{"pb", 0.3}}), "j1", {"d", "g", "s"});
  // At 673.15 K, r is about 2.243 and the law takes pb from 0.3 to about -0.99, well below the
  // limit of 0.
  c.set(j, "temp", 400.0);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'j1':Parameter PB is too small at this temperature.\n"
                                                 "Increase PB or lower temperature to resolve"});
}

TEST(JfetSetup, AuditFindsSuspiciousParameters) {
  PassiveCircuit c;
  c.add(jfetModel(c, "big", {{"cgd", 11}, {"cgs", -1}}), "j1", {"d", "g", "s"});
  c.add(jfetModel(c, "resistors", {{"rd", -5}, {"rs", 1e-9}}), "j2", {"d", "g", "s"});
  // A resistance of exactly 0 is accepted although it is below 1e-07, while -5 and 1e-9 are both
  // reported.
  c.add(jfetModel(c, "clean", {{"rd", 0}}), "j3", {"d", "g", "s"});
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"j1 7 CGS < 0", "j1 8 CGD > 10", "j2 7 RD < 1e-07",
                                                         "j2 7 RS < 1e-07"}));
}

} // namespace jfet_setup_test
