// The bipolar transistor's registration, parameters and their dependent
// defaults, internal nodes, state block, temperature laws with their
// messages, and the model audit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/NodeTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "devices/bjt/tests/BjtTestCircuit.h"

using namespace bjt_test;

namespace bjt_setup_test {

// Six lookups, three type names at levels 0 and 1, must all end at the entry named BJT, so the
// device found depends neither on the polarity in the type name nor on which of the two levels is
// asked for.
TEST(BjtSetup, TypeNamesSelectTheTransistorWithAndWithoutLevel) {
  for (const char* type : {"NPN", "PNP", "LPNP"})
    for (int level : {0, 1}) {
      SCOPED_TRACE(std::string(type) + " level " + std::to_string(level));
      const int index = findModelMapEntry(PassiveCircuit::modelMap(), type, level, "");
      // This has to stop the test: a negative index cast to size_t below would read far outside
      // the entries.
      ASSERT_GE(index, 0);
      const ModelMapEntry& entry = PassiveCircuit::modelMap().entries[static_cast<std::size_t>(index)];
      EXPECT_EQ(entry.internalName, "BJT");
    }
}

// The polarity and the parameters that follow from others when not given.
TEST(BjtSetup, DependentDefaults) {
  // The d and cn defaults follow the resolved type, not subs. With lpnp 1 and pnp given as 0, type
  // is 1 and subs is -1, and the values are still the npn pair 0.87 and 2.42. A pnp flag that is
  // given therefore overrides the polarity lpnp implies, while subs keeps following lpnp.
  const struct {
    const char* label;
    Params params;
    double type, subs, d, cn;
  } cases[] = {
      {"neither flag: npn", {}, 1, 1, 0.87, 2.42},
      {"lateral: a pnp", {{"lpnp", 1}}, -1, -1, 0.52, 2.2},
      {"lateral, pnp given as 0", {{"lpnp", 1}, {"pnp", 0}}, 1, -1, 0.87, 2.42},
      {"pnp", {{"pnp", 1}}, -1, 1, 0.52, 2.2},
      {"given values stay", {{"pnp", 1}, {"subs", 1}, {"d", 0.3}, {"cn", 1.5}}, -1, 1, 0.3, 1.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    DEVmodel* m = bjtModelOf(c, "qm", k.params);
    // The model is given an instance before setup, as every model in these tests is.
    c.add(m, "q1", {"1", "2", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    const BJT1_model& model = bjtModel(m);
    EXPECT_EQ(model.type, k.type);
    EXPECT_EQ(model.subs, k.subs);
    EXPECT_EQ(model.d, k.d);
    EXPECT_EQ(model.cn, k.cn);
  }
  PassiveCircuit c;
  // Each value here drives a dependent one: ise becomes c2 times is, 10 * 2e-16 = 2e-15, rbm takes
  // rb's 50, and kfr takes kf's 1e-15. The second model, plain, gives none of them and shows the
  // fallback.
  DEVmodel* m = bjtModelOf(c, "qm", {{"is", 2e-16}, {"c2", 10}, {"c4", 0}, {"isc", 0}, {"rb", 50}, {"kf", 1e-15}});
  DEVmodel* plain = bjtModelOf(c, "plain");
  c.add(m, "q1", {"1", "2", "0", "0"});
  c.add(plain, "q2", {"1", "2", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  const BJT1_model& model = bjtModel(m);
  EXPECT_EQ(model.ise, 2e-15) << "c2 is";
  EXPECT_EQ(model.isc, 0.0) << "a given 0 stays";
  EXPECT_EQ(model.rbm, 50.0);
  EXPECT_EQ(model.kfr, 1e-15);
  EXPECT_EQ(model.afr, 1.0);
  EXPECT_EQ(model.efr, 1.0);
  EXPECT_EQ(bjtModel(plain).ise, 0.0) << "c2 defaults to 0";
}

TEST(BjtSetup, SecondKeywordsAndSpecialParameters) {
  PassiveCircuit c;
  DEVmodel* m = bjtModelOf(c, "qm");
  DEVinstance* q = c.add(m, "q1", {"1", "2", "0", "0"});
  // The reference is taken once, before the parameters are set, because the table below keeps
  // pointers into this same model object and reads the values as they are written.
  const BJT1_model& model = bjtModel(m);
  const struct {
    const char* keyword;
    double value;
    const double* field;
  } modelCases[] = {{"tref", 50, &model.tnom}, {"t_measured", 40, &model.tnom}, {"va", 30, &model.vaf},
                    {"vb", 20, &model.var},    {"ik", 0.1, &model.ikf},       {"pe", 0.8, &model.vje},
                    {"ccs", 1e-12, &model.cjs}, {"nkf", 0.7, &model.nk}};
  // Each value is checked right after its own keyword is set. Both tref and t_measured write tnom,
  // so a check after the loop would find 40 for both.
  for (const auto& k : modelCases) {
    ASSERT_EQ(c.setModel(m, k.keyword, k.value), OK) << k.keyword;
    EXPECT_EQ(*k.field, k.value) << k.keyword;
  }
  // A second keyword must also mark the main parameter as given, or a later default could replace
  // the value.
  EXPECT_TRUE(model.given[bjtGiven_tnom]);
  ASSERT_EQ(c.set(q, "value", 2.0), OK);
  EXPECT_EQ(fields(q).area, 2.0);
  // Flags are normalised: 5 for off, and 3 for lpnp further down, both read back as 1.
  EXPECT_EQ(c.set(q, "off", 5.0), OK);
  EXPECT_EQ(c.ask(q, "off").integer(), 1);
  ASSERT_EQ(c.setModel(m, "lpnp", 3), OK);
  IFparamValue flag;
  ASSERT_EQ(BJT1_dev.DEVmodAsk(c, m, kBjtModelLpnp, &flag, nullptr), OK);
  EXPECT_EQ(flag.integer(), 1);
  // An id that no parameter has must be refused, for the model here and for the instance below.
  EXPECT_EQ(BJT1_dev.DEVmodAsk(c, m, 20003, &flag, nullptr), E_BADPARM);
  IFparamValue any;
  EXPECT_EQ(BJT1_dev.DEVask(c, q, kBjtParamIc, &any, nullptr), E_BADPARM) << "set only";
  EXPECT_EQ(BJT1_dev.DEVask(c, q, 20017, &any, nullptr), E_BADPARM);
  ASSERT_EQ(c.setModel(m, "vtf", 2), OK);
  ASSERT_EQ(c.setup(), OK);
  // The factor is 1 / (1.44 * vtf), so a vtf of 2 gives 1 / 2.88 = 0.34722.
  EXPECT_NEAR(model.vtfFactor, 0.347222222222222, 1e-15);
}

// "ic" takes one value (vbe) or two (vbe, vce); three change nothing.
TEST(BjtSetup, InitialConditionVector) {
  // The last row expects zeros in both fields: a vector of the wrong length is refused before its
  // first value is stored, so 0.7 must not appear in icvbe.
  const struct {
    std::initializer_list<double> values;
    int result;
    double icvbe, icvce;
    bool vceGiven;
  } cases[] = {{{0.7}, OK, 0.7, 0, false}, {{0.7, 5}, OK, 0.7, 5, true}, {{0.7, 5, 1}, E_BADPARM, 0, 0, false}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
    EXPECT_EQ(c.set(q, "ic", k.values), k.result);
    EXPECT_EQ(fields(q).icvbe, k.icvbe);
    EXPECT_EQ(fields(q).icvce, k.icvce);
    EXPECT_EQ(fields(q).given[bjtGivenIcvce] != 0, k.vceGiven);
  }
  // Initial conditions not given come from the solution.
  PassiveCircuit c;
  // Nodes 1, 2 and 3 are the collector, base and emitter, so the solution entries set below are
  // their voltages.
  DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "3", "0"});
  c.set(q, "icvbe", 0.6);
  ASSERT_EQ(c.setup(), OK);
  c->rhs[1] = 5;
  c->rhs[2] = 0.8;
  c->rhs[3] = 0.5;
  // Only what was not given is filled in. icvce becomes 5 - 0.5 = 4.5, while icvbe keeps its 0.6
  // although the solution would give 0.8 - 0.5 = 0.3.
  ASSERT_EQ(BJT1_dev.DEVinitialConditions(c->modelLists[q->model->type], c, nullptr, nullptr), OK);
  EXPECT_EQ(fields(q).icvbe, 0.6);
  EXPECT_EQ(fields(q).icvce, 4.5);
}

TEST(BjtSetup, StateBlock) {
  // From a start at 7, conv 0 takes 33 slots, 7 to 39. The wider precisions begin at 8 and take
  // 54, 8 to 61, because the charge entries are spaced by the number of slots one value of the
  // precision needs.
  const struct {
    int conv, base, next;
  } cases[] = {{0, 7, 40}, {3, 8, 62}, {5, 8, 62}};
  for (const auto& k : cases) {
    PassiveCircuit c(k.conv);
    DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
    ASSERT_EQ(c.setup(), OK);
    // Setup has already placed the block, so the callback is called again with a known odd start
    // to make the shift to 8 visible.
    int next = 7;
    ASSERT_EQ(BJT1_dev.DEVassignStates(c, q, &next), OK);
    EXPECT_EQ(q->firstState, k.base) << "conv " << k.conv;
    EXPECT_EQ(next, k.next) << "conv " << k.conv;
  }
  double weight = 0;
  // The weight must not depend on the first two arguments, which are null here.
  BJT1_dev.DEVweight(nullptr, nullptr, &weight);
  EXPECT_EQ(weight, 1.0);
}

// Each internal node is its neighbour while the element between them is
// absent; otherwise they are made in the order CW, CP, BP, EP.
TEST(BjtSetup, InternalNodes) {
  // The collector side is a chain, C to CW through rc and CW to CP through rco. With only rc, CP
  // therefore falls back to CW and not to the terminal; with only rco, CW is C and CP gets a node
  // of its own.
  const struct {
    const char* label;
    Params params;
    const char *cw, *cp, *bp, *ep; // node names; "c", "b", "e" are the terminals
  } cases[] = {
      {"no series elements", {}, "c", "c", "b", "e"},
      {"only rc", {{"rc", 10}}, "q1#CW", "q1#CW", "b", "e"},
      {"only rco", {{"rco", 10}}, "c", "q1#CP", "b", "e"},
      {"all", {{"rc", 10}, {"rco", 10}, {"rb", 10}, {"re", 1}}, "q1#CW", "q1#CP", "q1#BP", "q1#EP"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    DEVinstance* q = c.add(bjtModelOf(c, "qm", k.params), "q1", {"c", "b", "e", "0"});
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(fields(q).cwNode, c.node(k.cw));
    EXPECT_EQ(fields(q).cpNode, c.node(k.cp));
    EXPECT_EQ(fields(q).bpNode, c.node(k.bp));
    EXPECT_EQ(fields(q).epNode, c.node(k.ep));
  }
  // Consecutive numbers can be checked only when all four elements are present, since an absent
  // one makes no node.
  PassiveCircuit c;
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"rc", 10}, {"rco", 10}, {"rb", 10}, {"re", 1}}), "q1",
                         {"c", "b", "e", "0"});
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(q).cwNode + 1, fields(q).cpNode) << "made in the order CW, CP, BP, EP";
  EXPECT_EQ(fields(q).cpNode + 1, fields(q).bpNode);
  EXPECT_EQ(fields(q).bpNode + 1, fields(q).epNode);
}

// An internal node that already has a number of its own (as a nodeset or an
// initial condition on its name leaves it) while its element is absent.
TEST(BjtSetup, InternalNodeWithoutItsElementIsReported) {
  // Each row pairs a node name with the instance field that holds its number and with the
  // condition quoted in the message.
  const struct {
    const char* node;
    std::int32_t BJT1_instance::*field;
    const char* condition;
  } cases[] = {{"q1#BP", &BJT1_instance::bpNode, "RB==0"},
               {"q1#EP", &BJT1_instance::epNode, "RE==0"},
               {"q1#CW", &BJT1_instance::cwNode, "RC==0"},
               {"q1#CP", &BJT1_instance::cpNode, "RCO==0"}};
  for (const auto& k : cases) {
    PassiveCircuit c;
    DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"c", "b", "e", "0"});
    // The field gets its number before setup, so setup finds a node that is neither unset nor the
    // neighbour it would collapse to.
    fields(q).*k.field = c.node(k.node);
    // Only the list of messages is compared, so the test holds whatever setup returns.
    c.setup();
    EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'q1': '" + std::string(k.condition) +
                                                   "' is not valid for this device.\nThis is possibly caused by a "
                                                   "nodeset/initial condition\nattached to an internal node"});
  }
}

TEST(BjtSetup, InternalNodeThatCannotBeMadeFailsTheSetup) {
  PassiveCircuit c;
  c.add(bjtModelOf(c, "qm", {{"re", 1}}), "q1", {"c", "b", "e", "0"});
  // The alias takes the name q1#EP for ground before setup needs it. Because re is nonzero, EP
  // cannot collapse to the emitter, and setup has to fail with the message below.
  ASSERT_EQ(CKTaddNodeAlias(c, "q1#EP", "0"), OK);
  EXPECT_NE(c.setup(), OK);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'q1': internal node 'q1#EP' cannot be made"});
}

// Values at a limit are not listed: rc of exactly 1e-7 and cjc of 0 give no finding. In the
// expected lines, 7 goes with a value below its limit and 8 with one above. For q3, RB comes
// before RE although re is given first.
TEST(BjtSetup, AuditFindsSuspiciousParameters) {
  PassiveCircuit c;
  c.add(bjtModelOf(c, "big", {{"cjc", 20}}), "q1", {"1", "2", "0", "0"});
  c.add(bjtModelOf(c, "negative", {{"cje", -1}, {"cjs", 11}}), "q2", {"1", "2", "0", "0"});
  c.add(bjtModelOf(c, "thin", {{"re", 1e-9}, {"rb", 1e-8}, {"rc", 1e-7}}), "q3", {"1", "2", "0", "0"});
  c.add(bjtModelOf(c, "plain", {{"cjc", 0}}), "q4", {"1", "2", "0", "0"});
  c.setup();
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"q1 8 CJC > 10", "q2 7 CJE < 0", "q2 8 CJS > 10",
                                                         "q3 7 RB < 1e-07", "q3 7 RE < 1e-07"}));
}

// The classic laws at a temperature T against their closed forms.
TEST(BjtTemperature, ClassicLaws) {
  const double T = 400.0, Tn = kRoomKelvin, vt = kBoltzmannOverCharge * T;
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* q = c.add(bjtModelOf(c, "qm", {{"is", 1e-15}, {"xtb", 1.5}, {"bf", 80}, {"ise", 1e-13}, {"ne", 2},
                                              {"cje", 1e-12}, {"vaf", 40}}),
                         "q1", {"1", "2", "0", "0"});
  // The instance temperature is in degrees Celsius, so 400 K is set as 126.85.
  c.set(q, "temp", T - 273.15);
  c.set(q, "area", 2.0);
  ASSERT_EQ(c.setup(), OK);
  // The model gives neither the temperature exponent of the saturation current nor the band gap,
  // so their defaults, 3 and 1.11, enter the exponent.
  const double factlog = std::log(T / Tn) * 3 + (T / Tn - 1) * 1.11 / vt;
  const double bfactor = std::pow(T / Tn, 1.5);
  // The area of 2 must not appear in tISBE; it is carried by loadScale alone, checked below.
  // Tolerances on the small currents are relative, since an absolute one would hide any error.
  EXPECT_NEAR(fields(q).tISBE, 1e-15 * std::exp(factlog), 1e-12 * fields(q).tISBE);
  EXPECT_NEAR(fields(q).tBF, 80 * bfactor, 1e-12);
  // The leakage current takes the exponent divided by its emission coefficient, here 2, and is
  // divided by the factor that raises the gain.
  EXPECT_NEAR(fields(q).tISE, 1e-13 * std::exp(factlog / 2) / bfactor, 1e-12 * fields(q).tISE);
  EXPECT_NEAR(fields(q).invVAF, 1 / 40.0, 1e-15);
  // The critical voltage uses the model's own 1e-15, neither adjusted for temperature nor
  // multiplied by the area, with the thermal voltage at T.
  EXPECT_NEAR(fields(q).vcritBE, vt * std::log(vt / (std::sqrt(2.0) * 1e-15)), 1e-12);
  EXPECT_NEAR(fields(q).loadScale, 2.0, 0);
  // At the nominal temperature every value is the model's.
  PassiveCircuit nominal;
  atRoomTemperature(nominal);
  // The current and gain are not given, so the checks also fix their defaults of 1e-16 and 100.
  DEVinstance* n = nominal.add(bjtModelOf(nominal, "qm", {{"cje", 1e-12}, {"vje", 0.8}}), "q1", {"1", "2", "0", "0"});
  ASSERT_EQ(nominal.setup(), OK);
  EXPECT_NEAR(fields(n).tISBE, 1e-16, 1e-30);
  EXPECT_NEAR(fields(n).tBF, 100, 1e-12);
  EXPECT_NEAR(fields(n).tVJE, 0.8, 1e-12);
  EXPECT_NEAR(fields(n).tCJE, 1e-12, 1e-24);
}

// The extended laws, chosen by "tlev"/"tlevc" or a knee coefficient.
TEST(BjtTemperature, ExtendedLaws) {
  const double T = 350.0, Tn = kRoomKelvin, dT = T - Tn;
  // What selects the extended laws matters as much as their formulas. A lone tbf1 leaves the gain
  // at 100, yet tlev given as 0 brings tbf1 in, so being given counts and not the value. Under
  // tlev 1, xtb is a linear coefficient instead of an exponent. Under tlev 3 the current is raised
  // to the power 1 + tis1 * dT, which is 1 without coefficients.
  const struct {
    const char* label;
    Params params;
    // A plain function pointer is enough because the lambdas below capture nothing; each picks the
    // one field its row checks.
    double (*expected)(const BJT1_instance&);
    double value;
  } cases[] = {
      {"only tbf1: the classic law", {{"tbf1", 0.01}}, [](const BJT1_instance& q) { return q.tBF; }, 100},
      {"tlev 0 with tbf1", {{"tlev", 0}, {"tbf1", 0.01}, {"xtb", 2}},
       [](const BJT1_instance& q) { return q.tBF; }, 100 * (1 + 0.01 * dT) * (T / Tn) * (T / Tn)},
      {"tlev 1", {{"tlev", 1}, {"xtb", 0.01}}, [](const BJT1_instance& q) { return q.tBF; }, 100 * (1 + 0.01 * dT)},
      {"tlev 3 without coefficients", {{"tlev", 3}}, [](const BJT1_instance& q) { return q.tISBE; }, 1e-16},
      {"tlev 3", {{"tlev", 3}, {"tis1", 1e-3}}, [](const BJT1_instance& q) { return q.tISBE; },
       std::pow(1e-16, 1 + 1e-3 * dT)},
      {"tlevc 1", {{"tlevc", 1}, {"tvje", 1e-3}, {"cte", 2e-3}, {"cje", 1e-12}},
       [](const BJT1_instance& q) { return q.tCJE; }, 1e-12 * (1 + 2e-3 * dT)},
      {"tlevc 2 with mje 0.5", {{"tlevc", 2}, {"tvje", 1e-3}, {"cje", 1e-12}, {"mje", 0.5}},
       [](const BJT1_instance& q) { return q.tCJE; }, 0.75 * 1e-12 / std::sqrt(0.75 - 1e-3 * dT)},
      {"knee coefficient", {{"tikf1", 0.01}, {"ikf", 0.1}}, [](const BJT1_instance& q) { return q.invIKF; },
       1 / ((1 + 0.01 * dT) * 0.1)},
      {"base resistance current", {{"tirb1", 0.01}, {"irb", 1e-3}}, [](const BJT1_instance& q) { return q.tIRB; },
       (1 + 0.01 * dT) * 1e-3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", k.params), "q1", {"1", "2", "0", "0"});
    c.set(q, "temp", T - 273.15);
    ASSERT_EQ(c.setup(), OK);
    // The tolerance scales with the expected value, as the rows range from 1e-16 to several
    // hundred.
    EXPECT_NEAR(k.expected(fields(q)), k.value, 1e-12 * k.value);
  }
}

// "tlev" 2 takes its band gap from "eg" when given, else from 1.16, with
// "gap1" and "gap2".
TEST(BjtTemperature, BandGapOfTlevTwo) {
  const double T = 350.0, Tn = kRoomKelvin, vt = kBoltzmannOverCharge * T, vtn = kBoltzmannOverCharge * Tn;
  // Here 0.0 stands for a gap that is not given.
  for (double eg : {0.0, 1.2}) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVmodel* m = bjtModelOf(c, "qm", {{"tlev", 2}, {"gap1", 5e-4}, {"gap2", 600}});
    // Setting eg to 0 would mark it as given, so the call is left out altogether for the default
    // case.
    if (eg != 0)
      c.setModel(m, "eg", eg);
    DEVinstance* q = c.add(m, "q1", {"1", "2", "0", "0"});
    c.set(q, "temp", T - 273.15);
    ASSERT_EQ(c.setup(), OK);
    const double eg0 = eg != 0 ? eg : 1.16;
    // The gap shrinks by gap1 * T^2 / (T + gap2). At 350 K that is 5e-4 * 122500 / 950 = 0.0645,
    // so 1.16 becomes about 1.0955.
    const double egn = eg0 - 5e-4 * Tn * Tn / (Tn + 600), egT = eg0 - 5e-4 * T * T / (T + 600);
    // The gap is taken at each temperature and divided by that temperature's own thermal voltage;
    // a single gap for both would miss the shift.
    const double x = egn / vtn - egT / vt + 3 * std::log(T / Tn);
    EXPECT_NEAR(fields(q).tISBE, 1e-16 * std::exp(x), 1e-12 * fields(q).tISBE) << eg;
  }
}

// A junction potential driven below zero by the classic law is listed and
// stops the analysis; the extended laws list nothing.
TEST(BjtTemperature, NegativePotentialsStopTheAnalysis) {
  // The first row lists VJC alone, as the other potentials keep defaults that stay positive. The
  // second shows that checking goes on after the first bad value. In the last, giving tlevc, even
  // as 0, leaves the classic law and so its check.
  const struct {
    Params params;
    std::vector<std::string> errors;
  } cases[] = {
      {{{"vjc", 0.2}}, {"Instance 'q1':The temperature adjusted value of VJC is less than zero"}},
      {{{"vje", 0.2}, {"vjs", 0.2}},
       {"Instance 'q1':The temperature adjusted value of VJE is less than zero",
        "Instance 'q1':The temperature adjusted value of VJS is less than zero"}},
      {{{"vjc", 0.2}, {"tlevc", 0}}, {}},
  };
  for (const auto& k : cases) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", k.params), "q1", {"1", "2", "0", "0"});
    c.set(q, "temp", 300.0);
    // Setup must fail exactly in the rows that expect messages.
    EXPECT_EQ(c.setup() == OK, k.errors.empty());
    EXPECT_EQ(c.errors(), k.errors);
  }
}

TEST(BjtTemperature, GminPlacement) {
  for (int mode : {0, 1}) {
    PassiveCircuit c;
    // The option is set before setup, which places the conductance.
    c.options().BJTgminMode = mode;
    DEVinstance* q = c.add(bjtModelOf(c, "qm"), "q1", {"1", "2", "0", "0"});
    c.set(q, "area", 4.0);
    ASSERT_EQ(c.setup(), OK);
    // The conductance is divided by the area of 4 because the load scales its results by the area,
    // which leaves the full gmin across the device. Mode 0 puts it in gminJ and mode 1 in gminB,
    // and the other field must be exactly zero or it would be counted twice.
    EXPECT_EQ(fields(q).gminJ, mode == 0 ? c->gmin / 4 : 0.0);
    EXPECT_EQ(fields(q).gminB, mode == 0 ? 0.0 : c->gmin / 4);
  }
}

} // namespace bjt_setup_test
