// Operating-point jobs over the passive devices, run by the job driver: the
// devices' setup, temperature pass and loads through the real Newton
// iteration, and a device error in the temperature pass failing the job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CircuitJobs.h"
#include "kernel/CktErrorList.h"
#include "analysis/job/DoJob.h"
#include "analysis/job/RunContext.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/tests/PassiveTestCircuit.h"

using passive_test::PassiveCircuit;

namespace {

int runOperatingPoint(PassiveCircuit& c) {
  JOB* job = nullptr;
  if (int result = CKTcreateJob(c, DescriptorDCOP, "Operating point", &job, ".op"))
    return result;
  RunContext context;
  return doJob(c, true, &context, nullptr, nullptr);
}

// 10 V into 1 kΩ, an inductor, a 0 Ω resistor and 3 kΩ with tc1 at 127 °C, a
// capacitor across the lower resistor: the inductor and the 0 Ω resistor are
// shorts, the capacitor is open, and the lower resistor is 3 kΩ (1 + 100 tc1).
TEST(PassiveOperatingPoint, DividerThroughShortsAndAnOpenCapacitor) {
  engine_test::RecordingRunControl control;
  PassiveCircuit c;
  c.options().temp = 127; // the job's circuit temperature, °C
  c.options().nomTemp = 273.15 + 27;
  c.voltageSource("v1", "in", "0", 10.0);
  c.set(c.add("Resistor", "r1", {"in", "a"}), "r", 1e3);
  c.set(c.add("IND1", "l1", {"a", "b"}), "l", 1e-3);
  c.set(c.add("Resistor", "r0", {"b", "mid"}), "r", 0.0);
  DEVinstance* lower = c.add("Resistor", "r2", {"mid", "0"});
  c.set(lower, "r", 1.5e3);
  c.set(lower, "tc1", 1e-2); // 3 kΩ at 127 °C
  c.set(c.add("CAP2", "c1", {"mid", "0"}), "c", 1e-6);
  ASSERT_EQ(runOperatingPoint(c), OK);
  EXPECT_NEAR(c.v("b"), 7.5, 1e-9);
  EXPECT_NEAR(c.v("mid"), 7.5, 1e-9);
  EXPECT_NEAR(c.v("a"), 7.5, 1e-9);
  EXPECT_EQ(control.points.size(), 1u);
}

// A resistor without a resistance or a complete geometry: the temperature
// pass reports it, and the job fails instead of solving with a short.
TEST(PassiveOperatingPoint, AResistorWithoutResistanceFailsTheJob) {
  engine_test::RecordingRunControl control;
  PassiveCircuit c;
  c.voltageSource("v1", "in", "0", 10.0);
  c.set(c.add("Resistor", "r1", {"in", "mid"}), "r", 1e3);
  c.add("Resistor", "r2", {"mid", "0"});
  EXPECT_EQ(runOperatingPoint(c), ER_GENERAL);
  EXPECT_EQ(c.errors(), std::vector<std::string>{"Instance 'r2': Resistance not specified"});
  EXPECT_TRUE(control.points.empty());
}

// Every job sets the circuit up anew: the batched conductances and
// capacitances that the devices define at setup replace those of the job
// before instead of adding to them.
TEST(PassiveOperatingPoint, ASecondJobOnTheCircuitSolvesTheSameDivider) {
  engine_test::RecordingRunControl control;
  PassiveCircuit c;
  c.voltageSource("v1", "in", "0", 10.0);
  c.set(c.add("Resistor", "r1", {"in", "mid"}), "r", 1e3);
  c.set(c.add("Resistor", "r2", {"mid", "0"}), "r", 3e3);
  c.set(c.add("CAP2", "c1", {"mid", "0"}), "c", 1e-6);
  for (int job = 0; job < 2; ++job) {
    ASSERT_EQ(runOperatingPoint(c), OK) << job;
    EXPECT_NEAR(c.v("mid"), 7.5, 1e-9) << job;
  }
}

} // namespace
