// The mutual inductance: its messages, the default parallel count, the
// transformer ratio in AC, the series-aiding step against the closed form,
// nothing stamped at DC, and no second mutual flux after a second setup.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "devices/inductors/Inductor.h"
#include "devices/inductors/MutualInductance.h"
#include "devices/load/ModeWord.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devices/tests/PassiveTestCircuit.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace mutual_inductance_test {

using namespace passive_test;

namespace {

MUT1instance& fields(DEVinstance* instance) { return mutInstance(instance); }

DEVinstance* couple(PassiveCircuit& c, const char* name, const char* first, const char* second, double k) {
  DEVinstance* coupling = c.add("MUT1", name, {});
  c.setText(coupling, "inductor1", first);
  c.setText(coupling, "inductor2", second);
  c.set(coupling, "coefficient", k);
  return coupling;
}

TEST(MutualInductance, RegistersAsTheDeviceOfKLines) {
  const ModelMapEntry* entry = PassiveCircuit::mapEntry("$$mutual");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->internalName, "MUT1");
  EXPECT_EQ(entry->lineKind, lineKindFromLetter('K'));
}

TEST(MutualInductance, MissingAndNodalInductorsAreReported) {
  PassiveCircuit c;
  c.options().initCondMode = 1;
  DEVinstance* l1 = c.add("IND1", "l1", {"1", "0"});
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1.0);
  c.set(l1, "ic", 1e-3); // nodal
  couple(c, "k1", "l1", "lx", 0.5);
  EXPECT_EQ(c.setup(), ER_GENERAL);
  // The nodal inductor is found by the temperature pass, which a failed setup does not reach.
  EXPECT_EQ(c.temperaturePass(), ER_GENERAL);
  EXPECT_EQ(c.errors(),
            (std::vector<std::string>{
                "Instance 'k1': Unknown controlling source 'lx'",
                "Instance 'k1': coupling to non-existent instance 'lx'",
                "Instance 'k1': Cannot couple to inductor l1 as it is nodal - i.e. has an initial condition",
            }));
}

// A negative inductance on one side has no real mutual inductance: an error,
// and nothing stamped.
TEST(MutualInductance, OppositeSignedInductancesAreAnError) {
  PassiveCircuit c;
  c.set(c.add("IND1", "l1", {"1", "0"}), "l", 1e-3);
  c.set(c.add("IND1", "l2", {"2", "0"}), "l", -1e-3);
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1.0);
  c.set(c.add("Resistor", "r2", {"2", "0"}), "r", 1.0);
  DEVinstance* k = couple(c, "k1", "l1", "l2", 0.5);
  EXPECT_EQ(c.setup(), ER_GENERAL);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'k1': Cannot couple inductors l1 and l2 of opposite signs"});
  EXPECT_EQ(fields(k).mutualFor1, 0.0);
  EXPECT_EQ(fields(k).mutualFor2, 0.0);
}

TEST(MutualInductance, ParallelCountDefaultsToTheGeometricMean) {
  PassiveCircuit c;
  DEVinstance* l1 = c.add("IND1", "l1", {"1", "0"});
  DEVinstance* l2 = c.add("IND1", "l2", {"2", "0"});
  c.set(l1, "m", 2.0);
  c.set(l2, "m", 8.0);
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1.0);
  c.set(c.add("Resistor", "r2", {"2", "0"}), "r", 1.0);
  DEVinstance* k = couple(c, "k1", "l1", "l2", 0.5);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(fields(k).m, 4.0);
  EXPECT_EQ(fields(k).branch1, indInstance(l1).branchNode);
  EXPECT_EQ(fields(k).branch2, indInstance(l2).branchNode);
}

// A transformer driven at its primary (through 1 Ω) with an open secondary:
// V2 / V1 = M / L1 = k sqrt(L2 / L1).
TEST(MutualInductance, TransformerRatioIsTheSquareRootOfTheInductanceRatio) {
  const double l1 = 1e-3, l2 = 4e-3, k = 0.999999, omega = 1e4;
  for (int conv : {0, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    c.voltageSource("v1", "1", "0", 0.0, 1.0);
    c.set(c.add("Resistor", "rs", {"1", "3"}), "r", 1.0);
    c.set(c.add("IND1", "lp", {"3", "0"}), "l", l1);
    c.set(c.add("IND1", "ls", {"2", "0"}), "l", l2);
    c.set(c.add("Resistor", "rload", {"2", "0"}), "r", 1e12);
    couple(c, "k1", "lp", "ls", k);
    c->analysisMode = AnalysisAC;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    ASSERT_EQ(c.acPoint(omega), OK);
    auto phasor = [&](const char* node) {
      return std::complex<double>(static_cast<double>(c->rhs[c.node(node)]),
                                  static_cast<double>(c->rhsImag[c.node(node)]));
    };
    EXPECT_NEAR(std::abs(phasor("2") / phasor("3")), k * std::sqrt(l2 / l1), 1e-9);
  }
}

// Two equal inductors with k = 1 in series, aiding: L1 + L2 + 2M = 4L, so an
// RL step with tau = 4L/R, in the three precisions, both forms and both
// integration orders.
TEST(MutualInductance, SeriesAidingInductorsStepWithTheSummedInductance) {
  constexpr double resistance = 100.0, inductance = 1e-3, h = 1e-6;
  constexpr double tau = 4 * inductance / resistance;
  for (int conv : {0, 3, 5})
    for (int incremental : {0, 1})
      for (int order : {1, 2}) {
        SCOPED_TRACE(std::to_string(conv) + (incremental ? " incremental" : "") + " order " + std::to_string(order));
        PassiveCircuit c(conv);
        c.options().enableIncrementalIteration = incremental;
        DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
        c.set(c.add("Resistor", "r1", {"1", "2"}), "r", resistance);
        c.set(c.add("IND1", "la", {"2", "3"}), "l", inductance);
        c.set(c.add("IND1", "lb", {"3", "0"}), "l", inductance);
        couple(c, "k1", "la", "lb", 1.0);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.transientOperatingPoint(), OK);
        c.beginTransient();
        source(v).value = 1.0;
        for (int n = 1; n <= 40; ++n) {
          ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : order), OK) << n;
          const double expected = 1.0 / resistance * discreteStepResponse(n, h, tau, order);
          ASSERT_NEAR((1.0 - c.v("2")) / resistance, expected, 1e-9 / resistance) << n;
        }
      }
}

// At a DC point the coupling stamps nothing; the temperature pass, also when
// it runs during an operating point, keeps the mutual inductance.
TEST(MutualInductance, NothingAtDcAndKeptForTransient) {
  PassiveCircuit c;
  c.voltageSource("v1", "1", "0", 1.0);
  c.set(c.add("Resistor", "r1", {"1", "2"}), "r", 100.0);
  c.set(c.add("IND1", "la", {"2", "3"}), "l", 1e-3);
  c.set(c.add("IND1", "lb", {"3", "0"}), "l", 4e-3);
  DEVinstance* k = couple(c, "k1", "la", "lb", 0.5);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_EQ(fields(k).rowCoeff1, 0.0);
  EXPECT_EQ(fields(k).rowCoeff2, 0.0);
  EXPECT_EQ(c->mode & modeDcOp, modeDcOp);
  ASSERT_EQ(c.temperaturePass(), OK);
  EXPECT_NEAR(fields(k).mutualFor1, -0.5 * 2e-3, 1e-18);
}

// Setting the circuit up again registers the coupling again; the inductors
// keep one entry each, so the step is the same as after the first setup.
TEST(MutualInductance, ASecondSetupDoesNotDoubleTheMutualFlux) {
  std::vector<double> runs;
  PassiveCircuit c;
  DEVinstance* v = c.voltageSource("v1", "1", "0", 0.0);
  DEVinstance* r = c.add("Resistor", "r1", {"1", "2"});
  c.set(r, "r", 100.0);
  c.set(r, "acRes", 100.0); // out of the batch, which each setup fills anew
  DEVinstance* la = c.add("IND1", "la", {"2", "3"});
  DEVinstance* lb = c.add("IND1", "lb", {"3", "0"});
  c.set(la, "l", 1e-3);
  c.set(lb, "l", 1e-3);
  couple(c, "k1", "la", "lb", 1.0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CKTresetCircuit(c);
    source(v).value = 0.0;
    ASSERT_EQ(c.setup(), OK);
    EXPECT_EQ(indInstance(la).couplings->states.size(), 1u);
    EXPECT_EQ(indInstance(lb).couplings->states.size(), 1u);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    source(v).value = 1.0;
    for (int n = 1; n <= 10; ++n)
      ASSERT_EQ(c.step(1e-6, n == 1), OK);
    runs.push_back(c.v("2"));
  }
  EXPECT_EQ(runs[0], runs[1]);
}

} // namespace

}  // namespace mutual_inductance_test
