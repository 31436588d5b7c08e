// The shortcuts of the bipolar transistor's load give the results of the full
// load bit for bit: the load of a model without substrate junction or
// epitaxial charge, the exponentials and powers kept from the last load, and
// the integration rules the load forms its charge currents with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/bjt/tests/BjtTestCircuit.h"
#include "devices/load/ModeWord.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"

using namespace bjt_test;

namespace bjt_load_shortcut_test {

// An amplifier at its operating point and over a few transient steps after
// its input steps: the node voltages in order.
std::vector<double> amplifierRun(int conv, Params model) {
  PassiveCircuit c(conv);
  atRoomTemperature(c);
  c.voltageSource("vcc", "vcc", "0", 5.0);
  DEVinstance* vin = c.voltageSource("vin", "in", "0", 0.8);
  c.set(c.add("Resistor", "rs", {"in", "b"}), "r", 1e3);
  c.set(c.add("Resistor", "rl", {"vcc", "c"}), "r", 2e3);
  c.add(bjtModelOf(c, "qm", model), "q1", {"c", "b", "0", "0"});
  EXPECT_EQ(c.setup(), OK);
  EXPECT_EQ(c.transientOperatingPoint(), OK);
  std::vector<double> values = {c.v("b"), c.v("c"), c.v("q1#BP")};
  c.beginTransient();
  passive_test::source(vin).value = 0.9;
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(c.step(1e-10, n == 1), OK) << n;
    values.push_back(c.v("b"));
    values.push_back(c.v("c"));
  }
  return values;
}

// A substrate junction given with a zero saturation current takes the load
// with the substrate branches, which then add zeros: the voltages are those
// of the load without them, in every precision.
TEST(BjtLoadShortcut, LoadWithoutSubstrateBranchesGivesTheSameVoltages) {
  const Params plain = {{"is", 1e-16}, {"bf", 100}, {"vaf", 50},   {"ikf", 0.01}, {"rb", 100},
                        {"cje", 1e-12}, {"cjc", 1e-12}, {"tf", 1e-10}, {"xcjc", 0.5}};
  const Params zeroSubstrate = {{"is", 1e-16},  {"bf", 100},     {"vaf", 50},  {"ikf", 0.01}, {"rb", 100},
                                {"cje", 1e-12}, {"cjc", 1e-12}, {"tf", 1e-10}, {"xcjc", 0.5}, {"iss", 0}};
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    const std::vector<double> a = amplifierRun(conv, plain), b = amplifierRun(conv, zeroSubstrate);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0) << "value " << i << ": " << a[i] << " " << b[i];
  }
}

// The results of a transient load at the voltages predicted from `vbe` and
// `vbc` (both slots of the history hold them).
BjtOperatingPoint<double> loadAt(PassiveCircuit& c, DEVinstance* q, double vbe, double vbc) {
  const int w = q->firstState;
  for (double* history : {c->states[1], c->states[2]}) {
    history[w + bjtStateVbe] = vbe;
    history[w + bjtStateVbc] = history[w + bjtStateVbx] = history[w + bjtStateVbn] = vbc;
  }
  c->timeStep = c->previousSteps[1] = 1e-9;
  c->mode = modeTransient | initPredict;
  EXPECT_EQ(BJT1_dev.DEVinstLoad(c, q, 0, &BJT1_dev), OK);
  return fields(q).op;
}

bool sameBits(const BjtOperatingPoint<double>& a, const BjtOperatingPoint<double>& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A load after loads at other voltages gives the results of a first load at
// its voltages: what the double load keeps of its exponentials and powers
// is used only for the same arguments.
TEST(BjtLoadShortcut, KeptExponentialsAndPowersFollowTheVoltages) {
  const Params model = {{"is", 1e-16}, {"bf", 100}, {"cje", 1e-12}, {"cjc", 1e-12}, {"mje", 0.4}, {"mjc", 0.3}};
  const auto fresh = [&](double vbe, double vbc) {
    PassiveCircuit c;
    atRoomTemperature(c);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", model), "q1", {"1", "2", "0", "0"});
    EXPECT_EQ(c.setup(), OK);
    return loadAt(c, q, vbe, vbc);
  };
  PassiveCircuit c;
  atRoomTemperature(c);
  DEVinstance* q = c.add(bjtModelOf(c, "qm", model), "q1", {"1", "2", "0", "0"});
  ASSERT_EQ(c.setup(), OK);
  const struct {
    double vbe, vbc;
  } points[] = {{0.65, -2}, {0.65, -2}, {0.66, -2}, {0.66, -1.5}, {0.3, -1.5}, {0.65, -2}};
  for (const auto& p : points) {
    SCOPED_TRACE("vbe " + std::to_string(p.vbe) + ", vbc " + std::to_string(p.vbc));
    const BjtOperatingPoint<double> kept = loadAt(c, q, p.vbe, p.vbc);
    EXPECT_TRUE(sameBits(kept, fresh(p.vbe, p.vbc)));
  }
}

// The load of each precision, as the circuit's precision code selects it.
int loadIn(int conv, PassiveCircuit& c, DEVinstance* q) {
  const auto load = conv >= 5 ? BJT1_dev.DEVinstLoadQuad : conv >= 3 ? BJT1_dev.DEVinstLoadExt : BJT1_dev.DEVinstLoad;
  return load(c, q, 0, &BJT1_dev);
}

// A junction-initialising DC load after a transient or small-signal load
// gives the results of a first DC load: no part of an earlier load's
// results (charges, capacitances, branches a model has) is left behind, in
// any precision.
TEST(BjtLoadShortcut, DcLoadAfterOtherModesLeavesNothingBehind) {
  const struct {
    const char* name;
    Params model;
  } models[] = {
      {"series resistances and charges",
       {{"is", 1e-16}, {"bf", 100}, {"rb", 100}, {"re", 1}, {"rc", 10}, {"cje", 1e-12}, {"cjc", 1e-12}, {"tf", 1e-10},
        {"xcjc", 0.5}}},
      {"vertical substrate", {{"is", 1e-16}, {"iss", 1e-15}, {"cjs", 1e-12}, {"cje", 1e-12}, {"tf", 1e-10}}},
      {"lateral substrate", {{"is", 1e-16}, {"subs", -1}, {"iss", 1e-15}, {"cjs", 1e-12}, {"cjc", 1e-12}}},
      {"epitaxial charge", {{"is", 1e-16}, {"rco", 50}, {"qco", 1e-12}, {"vo", 10}, {"gamma", 1e-11}, {"cjc", 1e-12}}},
  };
  const struct {
    const char* name;
    std::uint32_t mode;
  } earlier[] = {{"transient", modeTransient | initPredict}, {"small signal", modeDcOp | initSmallSignal}};
  constexpr std::uint32_t kDcJunction = modeDcOp | initJunction;
  for (int conv : {0, 3, 5})
    for (const auto& m : models) {
      const auto circuit = [&](PassiveCircuit& c) {
        atRoomTemperature(c);
        DEVinstance* q = c.add(bjtModelOf(c, "qm", m.model), "q1", {"1", "2", "0", "3"});
        EXPECT_EQ(c.setup(), OK);
        return q;
      };
      PassiveCircuit first(conv);
      DEVinstance* q0 = circuit(first);
      first->mode = kDcJunction;
      ASSERT_EQ(loadIn(conv, first, q0), OK);
      for (const auto& e : earlier) {
        SCOPED_TRACE(std::string(m.name) + " after " + e.name + ", conv " + std::to_string(conv));
        PassiveCircuit c(conv);
        DEVinstance* q = circuit(c);
        const int w = q->firstState;
        for (double* history : {c->states[1], c->states[2]}) {
          history[w + bjtStateVbe] = 0.7;
          history[w + bjtStateVbc] = history[w + bjtStateVbx] = history[w + bjtStateVbn] = -1;
          history[w + bjtStateVsub] = -2;
        }
        c->timeStep = c->previousSteps[1] = 1e-9;
        c->integCoeffs[0] = 1e9L;
        c->mode = e.mode;
        ASSERT_EQ(loadIn(conv, c, q), OK);
        EXPECT_FALSE(sameBits(fields(q).op, fields(q0).op)) << "the earlier load differs";
        c->mode = kDcJunction;
        ASSERT_EQ(loadIn(conv, c, q), OK);
        EXPECT_TRUE(sameBits(fields(q).op, fields(q0).op));
      }
    }
}

// The charge currents a transient load leaves in the state vector are those
// the circuit's integration gives for its charges and their history, under
// first order, second-order trapezoidal and second-order Gear, in every
// precision.
template <class T> void expectChargeCurrentsIntegrated(int conv) {
  const Params model = {{"is", 1e-16}, {"bf", 100}, {"cje", 1e-12}, {"cjc", 1e-12}, {"cjs", 2e-12}, {"tf", 1e-10}};
  const struct {
    const char* name;
    int method, order;
    long double ag[3];
  } rules[] = {{"first order", 1, 1, {1e9L, -1e9L, 0}},
               {"trapezoidal", 1, 2, {2e9L, 1, 0}},
               {"Gear", 2, 2, {1.5e9L, -2e9L, 0.5e9L}}};
  for (const auto& rule : rules) {
    SCOPED_TRACE(std::string(rule.name) + ", conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    atRoomTemperature(c);
    DEVinstance* q = c.add(bjtModelOf(c, "qm", model), "q1", {"1", "2", "0", "3"});
    ASSERT_EQ(c.setup(), OK);
    const int w = q->firstState;
    double seed = 1;
    for (double* history : {c->states[1], c->states[2]}) {
      history[w + bjtStateVbe] = 0.7;
      history[w + bjtStateVbc] = history[w + bjtStateVbx] = history[w + bjtStateVbn] = -1;
      history[w + bjtStateVsub] = -2;
      for (int k = 0; k < bjtChargeCount; ++k) {
        const int slot = w + bjtStateCharges + 3 * k * kStateSlots<T>;
        writeState<T>(history, slot, static_cast<T>(seed * 1e-13));
        writeState<T>(history, slot + kStateSlots<T>, static_cast<T>(seed * 1e-4));
        seed += 0.37;
      }
    }
    c->timeStep = c->previousSteps[1] = 1e-9;
    c->integMethod = rule.method;
    c->integOrder = rule.order;
    for (int k = 0; k < 3; ++k)
      c->integCoeffs[k] = rule.ag[k];
    c->mode = modeTransient | initPredict;
    ASSERT_EQ(loadIn(conv, c, q), OK);
    for (int k : {bjtChargeSubV, bjtChargeBC, bjtChargeBE}) {
      const int slot = w + bjtStateCharges + 3 * k * kStateSlots<T>;
      const T loaded = readState<T>(c->states[0], slot + kStateSlots<T>);
      ASSERT_EQ(integrateState<T>(c, slot, static_cast<T*>(nullptr)), OK);
      const T integrated = readState<T>(c->states[0], slot + kStateSlots<T>);
      EXPECT_TRUE(integrated != T(0)) << "charge " << k;
      EXPECT_TRUE(loaded == integrated) << "charge " << k;
    }
  }
}

TEST(BjtLoadShortcut, ChargeCurrentsFollowTheCircuitsIntegrationRule) {
  expectChargeCurrentsIntegrated<double>(0);
  expectChargeCurrentsIntegrated<Real80>(3);
  expectChargeCurrentsIntegrated<Quad>(5);
}

} // namespace bjt_load_shortcut_test
