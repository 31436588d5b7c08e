// The simple capacitor: registration, the batch entry's value from the
// parameters and the temperature, readbacks and probes through the batch, and
// the model audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "kernel/AnalysisJob.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/capacitors/CapSimple.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devices/tests/PassiveTestCircuit.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace cap_simple_test {

using namespace passive_test;

namespace {

CapSimpleinstance& fields(DEVinstance* instance) { return capSimpleInstance(instance); }

// The entry is reached in two steps, from the instance's batchHandle to the handle record and from
// there to the index in the capacitor table. The tests call this after setup(), which gives the
// instance its handle.
double batchValue(Circuit* circuit, DEVinstance* instance) {
  return CKTcapSetupData(circuit)
      ->capacitor(CKTcapSetupData(circuit)->handle(fields(instance).batchHandle)->index)
      .value;
}

TEST(CapSimple, RegistersItsModelTypeUnderTheLetterC) {
  const ModelMapEntry* entry = PassiveCircuit::mapEntry("capsimple");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->internalName, "CAP2");
  EXPECT_EQ(entry->lineKind, lineKindFromLetter('C'));
}

TEST(CapSimple, BatchEntryHoldsTheScaledTemperatureAdjustedValue) {
  struct Case {
    const char* label;
    double m, multiplier, tc1, tc2, temp, dtemp;
    double expected;
  };
  // NaN marks a parameter that the row leaves ungiven. It compares unequal even to itself, so the
  // loop has to test it with std::isnan.
  const double nan = std::nan("");
  // The first row expects 1e-9 * 2 * 3 = 6e-9. In the second the difference to nominal is 0, so
  // even large coefficients leave 1e-9. In the third dT is 10 and the factor is 1 + 10 * (1e-3 +
  // 1e-3) = 1.02. That row gives no "temp", so it relies on the circuit's default temperature
  // being the nominal one.
  const Case cases[] = {
      {"m 2 and $multiplier 3", 2, 3, 0, 0, nan, 0, 6e-9},
      {"at the nominal temperature", 1, nan, 0.1, 0.01, 27, 0, 1e-9},
      {"dtemp 10 above nominal", 1, nan, 1e-3, 1e-4, nan, 10, 1e-9 * (1 + 10 * (1e-3 + 1e-4 * 10))},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    PassiveCircuit c;
    DEVinstance* cap = c.add("CAP2", "c1", {"1", "0"});
    c.set(cap, "c", 1e-9);
    c.set(cap, "m", t.m);
    if (!std::isnan(t.multiplier))
      c.set(cap, "$multiplier", t.multiplier);
    c.set(cap, "tc1", t.tc1);
    c.set(cap, "tc2", t.tc2);
    if (!std::isnan(t.temp))
      c.set(cap, "temp", t.temp);
    c.set(cap, "dtemp", t.dtemp);
    ASSERT_EQ(c.setup(), OK);
    // A batched capacitor is left out of the per-instance load and reserves no state variables,
    // which firstState -1 shows.
    EXPECT_TRUE(cap->excludedFromLoad);
    EXPECT_EQ(cap->firstState, -1);
    EXPECT_NEAR(batchValue(c, cap), t.expected, 1e-24);
  }
}

TEST(CapSimple, TcSetsOneOrBothCoefficients) {
  PassiveCircuit c;
  DEVinstance* cap = c.add("CAP2", "c1", {"1", "0"});
  // A list of one value must leave the given flag of tc2 at 0, so that the second coefficient
  // still counts as not given.
  EXPECT_EQ(c.set(cap, "tc", {1e-3}), OK);
  EXPECT_EQ(fields(cap).tc1, 1e-3);
  EXPECT_EQ(fields(cap).given[cap2GivenTc2], 0);
  EXPECT_EQ(c.set(cap, "tc", {2e-3, 3e-5}), OK);
  EXPECT_EQ(fields(cap).tc1, 2e-3);
  EXPECT_EQ(fields(cap).tc2, 3e-5);
  EXPECT_EQ(c.set(cap, "tc", {1.0, 2.0, 3.0}), E_BADPARM);
}

// 1 mA into 1 kΩ parallel to 1 µF in AC: "IP" is the batch's jωC V, "IN" its
// negation in both parts; probes register with the batch, others answer 7.
TEST(CapSimple, AcCurrentsAndProbesGoThroughTheBatch) {
  PassiveCircuit c;
  c.currentSource("i1", "0", "1", 0.0, 1e-3);
  c.set(c.add("Resistor", "r1", {"1", "0"}), "r", 1e3);
  DEVinstance* cap = c.add("CAP2", "c1", {"1", "0"});
  c.set(cap, "capacitance", 1e-6);
  c->analysisMode = AnalysisAC;
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  const double omega = 1e3;
  ASSERT_EQ(c.acPoint(omega), OK);
  // Index 1 is the only node besides ground. After acPoint() the real part of the solution is in
  // rhs and the imaginary part in rhsImag.
  const std::complex<double> v(static_cast<double>(c->rhs[1]), static_cast<double>(c->rhsImag[1]));
  const std::complex<double> ip = c.ask(cap, "IP").complexValue();
  const std::complex<double> in = c.ask(cap, "IN").complexValue();
  const std::complex<double> expected = std::complex<double>(0, omega * 1e-6) * v;
  EXPECT_NEAR(std::abs(ip - expected), 0.0, 1e-15);
  EXPECT_EQ(in, -ip);
  EXPECT_NEAR(std::abs(v), 1.0 / std::sqrt(2.0), 1e-12); // ωRC = 1

  // A probe is named by the byte offset of the current's field in the instance record. An id that
  // is neither of the two offsets is refused.
  EXPECT_EQ(CapSimple_dev.DEVprobeRegister(c, cap, static_cast<int>(offsetof(CapSimpleinstance, currentP)), 4), OK);
  EXPECT_EQ(CapSimple_dev.DEVprobeRegister(c, cap, static_cast<int>(offsetof(CapSimpleinstance, currentN)), 5), OK);
  EXPECT_EQ(CapSimple_dev.DEVprobeRegister(c, cap, 20001, 6), E_BADPARM);
}

TEST(CapSimple, AuditFindsNegativeAndLargeCapacitances) {
  PassiveCircuit c;
  DEVinstance* negative = c.add("CAP2", "cneg", {"1", "0"});
  DEVinstance* large = c.add("CAP2", "cbig", {"1", "0"});
  DEVinstance* fine = c.add("CAP2", "cok", {"1", "0"});
  // The values lie just outside the limits 0 and 10 on either side, and 1e-6 between them must
  // give no finding.
  c.set(negative, "c", -1.0);
  c.set(large, "c", 11.0);
  c.set(fine, "c", 1e-6);
  // "cbig" is expected first although "cneg" was added first, so this comparison also depends on
  // the order in which auditFindings() returns its lines.
  EXPECT_EQ(c.auditFindings(), (std::vector<std::string>{"cbig 8 CAPACITANCE > 10", "cneg 7 CAPACITANCE < 0"}));
}

} // namespace

}  // namespace cap_simple_test
