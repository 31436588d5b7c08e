// The swept analyses end to end through the job driver: AC of an RC low-pass,
// DC transfer curves of a source, a resistor and the temperature, nested
// runs, noise and transfer function of a divider, checked against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "analysis/swept/AcSmallSignal.h"
#include "analysis/swept/NoiseAnalysis.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/ScriptedSolver.h"
#include "analysis/tests/SweptFixture.h"

namespace {

using engine_test::setJobFlag;
using engine_test::setJobParam;
using engine_test::SweptRun;

constexpr double kPi = 3.141592653589793;
// 4 k T for the devices' Boltzmann constant at 27 degrees Celsius.
constexpr double kFourKT = 5.5224904e-23 * 300.15;

// The whole job is compared point by point with 1 / (1 + j 2 pi f R C); afterwards one more
// frequency is solved directly on the same circuit. The direct solve uses the set-up circuit the
// run leaves behind, so it has to come after the run.
TEST(SweptAnalysis, AcLowPassFollowsTheClosedFormInMagnitudeAndPhase) {
  SweptRun r;
  const double R = 1e3, C = 1e-6;
  r.source("Vsource", "V1", "in", "0", 0.0, 1.0);
  r.resistor("R1", "in", "out", R);
  r.c.set(r.c.add("Capacitor", "C1", {"out", "0"}), "c", C);
  JOB* job = r.create(DescriptorAC, "Small signal AC");
  ASSERT_EQ(setJobParam(job, "dec", {10, 1, 1e6}), OK);
  ASSERT_EQ(r.run(), OK);

  // 1 Hz to 1 MHz is six decades of 10 points each plus the end point: 6 * 10 + 1 = 61.
  ASSERT_EQ(r.control.points.size(), 61u);
  ASSERT_EQ(r.control.independentNames.back(), "Frequency");
  // Written points leave out ground, so node n is at index n - 1. The solver's rhs arrays keep
  // slot 0 for ground, which is why they are read at out + 1 further down.
  const std::size_t out = static_cast<std::size_t>(r.c.node("out") - 1);
  for (const engine_test::WrittenPoint& p : r.control.points) {
    const std::complex<double> expected = 1.0 / std::complex<double>(1.0, 2 * kPi * p.x * R * C);
    const std::complex<double> got = p.complexValues.at(out);
    // The relative error of the complex difference covers magnitude and phase at once. At 1 MHz
    // the output is down to about 1.6e-4, where an absolute bound of the same size would be far
    // weaker.
    EXPECT_NEAR(std::abs(got - expected) / std::abs(expected), 0.0, 1e-9) << "at " << p.x << " Hz";
    EXPECT_EQ(p.analysisValue, p.x) << "devices see the frequency";
  }
  // At the corner frequency the output is 1/sqrt(2) at -45 degrees.
  CKTsetFrequency(r.c, 1.0 / (2 * kPi * R * C));
  // With R * C = 1 ms the corner lies near 159.15 Hz, which is not on the decade grid, so it is
  // solved here by hand. The real and imaginary parts of the solution come back in rhs and
  // rhsImag.
  ASSERT_EQ(CKTacLoadFactorSolve(r.c), OK);
  const std::complex<double> corner(static_cast<double>(r.c->rhs[out + 1]), static_cast<double>(r.c->rhsImag[out + 1]));
  EXPECT_NEAR(std::abs(corner), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(std::arg(corner) * 180 / kPi, -45.0, 1e-7);
  EXPECT_EQ(r.c->mode & 0x2u, 0u) << "the mode word is restored after the AC load";
  // A single AC run writes its operating point into a group of its own, which its group names.
  ASSERT_EQ(r.control.groups.size(), 2u);
  EXPECT_EQ(r.control.dcOpGroupNames.back(), "group1");
}

// The angular frequency stays exactly 2 pi f; the limit acts on its inverse, whose size is held to
// at most 1 / invOmegaMin while its sign follows the frequency.
TEST(SweptAnalysis, FrequencyRuleLimitsTheInverseAngularFrequency) {
  struct Case {
    double invOmegaMin, f, omega, invOmega;
  };
  // With a limit of 1e-3, f = 1e-5 gives omega = 6.28e-5, below the limit, so the inverse is 1 /
  // 1e-3 = 1e3 instead of about 15915. At f = 0 the inverse is the positive limit, 1 / 1e-12 =
  // 1e12, and no division by zero occurs.
  const Case cases[] = {
      {1e-12, 0.0, 0.0, 1e12},
      {1e-12, -1.0, -2 * kPi, -1 / (2 * kPi)},
      {1e-3, 1e-5, 2 * kPi * 1e-5, 1e3},
      {1e-3, -1e-5, -2 * kPi * 1e-5, -1e3},
      {1e-12, 1e3, 6283.185307179586, 1 / 6283.185307179586},
  };
  for (const Case& c : cases) {
    // A new circuit for each case keeps the option and the frequency of one case from reaching the
    // next.
    passive_test::PassiveCircuit circuit;
    circuit.options().invOmegaMin = c.invOmegaMin;
    CKTsetFrequency(circuit, c.f);
    EXPECT_DOUBLE_EQ(circuit->omega, c.omega) << c.f;
    EXPECT_DOUBLE_EQ(CKTinverseOmega(circuit), c.invOmega) << c.f;
  }
}

// The divider passes 3k / (1k + 3k) = 0.75 of the swept voltage, so the transfer curve is a
// straight line through the origin.
TEST(SweptAnalysis, DcSweepOfASourceGivesTheDividerLine) {
  SweptRun r;
  r.source("Vsource", "V1", "in", "0", 0.0, 0.0);
  r.resistor("R1", "in", "out", 1e3);
  r.resistor("R2", "out", "0", 3e3);
  JOB* job = r.create(DescriptorDC, "DC Sweep");
  ASSERT_EQ(setJobParam(job, "device", "V1"), OK);
  // The three values are start, stop and step: 0 to 5 in steps of 0.5 gives 11 points, both ends
  // included.
  ASSERT_EQ(setJobParam(job, "stp", {0, 5, 0.5}), OK);
  ASSERT_EQ(r.run(), OK);

  ASSERT_EQ(r.control.points.size(), 11u);
  const std::vector<double> out = r.trace("out");
  for (std::size_t k = 0; k < out.size(); ++k) {
    EXPECT_NEAR(r.control.points[k].x, 0.5 * static_cast<double>(k), 1e-12);
    EXPECT_NEAR(out[k], 0.75 * r.control.points[k].x, 1e-9);
    EXPECT_EQ(r.control.points[k].analysisValue, r.control.points[k].x) << "devices see the swept value";
    EXPECT_EQ(r.control.points[k].last, k + 1 == out.size()) << "only the last point carries the flag";
  }
  EXPECT_EQ(r.control.independentNames.back(), "V1");
  EXPECT_EQ(r.control.dcOpGroupNames.back(), "") << "a DC sweep names no operating-point group";
}

// The same sweep keywords drive a component value in the first block and the circuit temperature
// in the second. Each block builds its own run, so the two jobs share no circuit.
TEST(SweptAnalysis, DcSweepOfAResistorAndOfTheTemperature) {
  {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 2.0, 0.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    // Naming the device without a parameter sweeps the resistance itself. For R2 = 500, 1000 and
    // 4000 the 2 V divider gives about 0.667, 1 and 1.6 V.
    setJobParam(job, "device", "R2");
    ASSERT_EQ(setJobParam(job, "list", {500, 1e3, 4e3}), OK);
    ASSERT_EQ(r.run(), OK);
    const std::vector<double> out = r.trace("out");
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const double r2 = r.control.points[k].x;
      EXPECT_NEAR(out[k], 2.0 * r2 / (1e3 + r2), 1e-9) << r2;
    }
  }
  {
    SweptRun r;
    const double tc1 = 2e-3;
    // The source runs from ground to a, so its 1 mA flows into the node and the voltage across R1
    // is positive.
    r.source("Isource", "I1", "0", "a", 1e-3, 0.0);
    r.c.set(r.resistor("R1", "a", "0", 1e3), "tc1", tc1);
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    setJobFlag(job, "temp");
    // The steps are -40, 15, 70 and 125 degrees, four points with the stop value hit exactly.
    ASSERT_EQ(setJobParam(job, "stp", {-40, 125, 55}), OK);
    ASSERT_EQ(r.run(), OK);
    const std::vector<double> a = r.trace("a");
    ASSERT_EQ(a.size(), 4u);
    for (std::size_t k = 0; k < a.size(); ++k) {
      const double t = r.control.points[k].x;
      // The resistance is nominal at 27 degrees. At -40 the factor is 1 + 0.002 * (-67) = 0.866,
      // so 1 mA through 1k gives 0.866 V.
      EXPECT_NEAR(a[k], 1e-3 * 1e3 * (1 + tc1 * (t - 27)), 1e-9) << t;
    }
    EXPECT_EQ(r.control.independentNames.back(), "Temperature");
  }
}

// The outer sweep changes R2 and repeats the complete inner sweep of V1 for each value, with all
// nine points written one after another into a single group.
TEST(SweptAnalysis, NestedRunWritesOneGroupWithADivisionPerOuterStep) {
  SweptRun r;
  r.source("Vsource", "V1", "in", "0", 0.0, 0.0);
  r.resistor("R1", "in", "out", 1e3);
  r.resistor("R2", "out", "0", 1e3);
  JOB* job = r.create(DescriptorDC, "DC Sweep");
  setJobParam(job, "device", "V1");
  setJobParam(job, "stp", {0, 1, 0.5});
  // The outer sweep is a job of its own, created after the DC job it is to repeat.
  JOB* sweep = r.create(DescriptorSweep, "Sweep Analysis");
  setJobParam(sweep, "device", "R2");
  ASSERT_EQ(setJobParam(sweep, "list", {1e3, 3e3, 9e3}), OK);
  ASSERT_EQ(r.run(), OK);

  EXPECT_EQ(r.control.groups.size(), 1u);
  // A division separates one outer step from the next, so three steps give two divisions.
  EXPECT_EQ(r.control.divisions, 2);
  const std::vector<double> out = r.trace("out");
  ASSERT_EQ(out.size(), 9u);
  const double r2[] = {1e3, 3e3, 9e3};
  // The inner sweep has three points, so k / 3 is the outer step. For k = 7 that is R2 = 9k at V1
  // = 0.5 V, and the output is 0.5 * 0.9 = 0.45 V.
  for (std::size_t k = 0; k < out.size(); ++k)
    EXPECT_NEAR(out[k], r.control.points[k].x * r2[k / 3] / (1e3 + r2[k / 3]), 1e-9) << k;
}

TEST(SweptAnalysis, NoiseOfADividerIsThermalNoiseOfTheParallelResistance) {
  SweptRun r;
  // The AC value 3 is deliberately unlike 1: the input noise must not scale with it, and the check
  // at the end can tell it from a value set during the analysis.
  DEVinstance* v1 = r.source("Vsource", "V1", "in", "0", 1.0, 3.0);
  r.resistor("R1", "in", "out", 1e3);
  r.resistor("R2", "out", "0", 1e3);
  JOB* job = r.create(DescriptorNoise, "Noise");
  setJobParam(job, "V", "out");
  setJobParam(job, "INSRC", "V1");
  ASSERT_EQ(setJobParam(job, "dec", {1, 1, 1e3}), OK);
  ASSERT_EQ(r.run(), OK);

  // The generators in the order of the circuit's instance lists (newest first).
  const std::vector<std::string> names{"R2#therm", "R2#1overf", "R2#noise", "R1#therm",
                                       "R1#1overf", "R1#noise",  "onoise",   "inoise"};
  // The order matters to the checks below, which read the totals by position: onoise is signal 6
  // and inoise is signal 7.
  ASSERT_EQ(r.control.signalNames.back(), names);
  ASSERT_EQ(r.control.points.size(), 4u);
  // Both resistors are 1k, so the output sees 500 ohms, and sqrt(4kT * 500) is about 2.88 nV per
  // root hertz.
  const double onoise = std::sqrt(kFourKT * 500);
  for (const engine_test::WrittenPoint& p : r.control.points) {
    EXPECT_NEAR(p.values.at(6) / onoise, 1.0, 1e-9) << p.x;
    // The gain from V1 to the output is 0.5, so noise referred to the input is the output noise
    // divided by 0.5.
    EXPECT_NEAR(p.values.at(7) / (2 * onoise), 1.0, 1e-9) << p.x;
    EXPECT_EQ(p.analysisValue, p.x) << "devices see the frequency";
  }
  // The input source gets back its own AC value.
  EXPECT_EQ(r.c.ask(v1, "ac").complexValues().size(), 0u);
  EXPECT_DOUBLE_EQ(r.c.askReal(v1, "acmag"), 3.0);
}

// Each faulty set-up must make the job fail with exactly one message and before any point is
// written.
TEST(SweptAnalysis, NoiseReportsItsSetUpErrors) {
  struct Case {
    const char* output;
    const char* input;
    const char* message;
  };
  // The '0' in the second message is the reference node, which is ground when the job names just
  // one output node.
  const Case cases[] = {
      {nullptr, "V1", "Output node not specified for NOISE analysis"},
      {"nowhere", "V1", "Unknown output nodes 'nowhere' and/or '0' for NOISE analysis"},
      {"out", "V9", "Unknown input source 'V9' for NOISE analysis"},
      {"out", "R1", "Input device 'R1' for NOISE analysis must be a voltage or current source"},
  };
  for (const Case& c : cases) {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    JOB* job = r.create(DescriptorNoise, "Noise");
    // A null output leaves the parameter unset, which is a different case from naming a node that
    // does not exist.
    if (c.output)
      setJobParam(job, "V", c.output);
    setJobParam(job, "INSRC", c.input);
    EXPECT_EQ(r.run(), ER_GENERAL) << c.message;
    EXPECT_EQ(engine_test::errorTexts(r.c), std::vector<std::string>{c.message});
    EXPECT_TRUE(r.control.points.empty());
  }
}

// For two 1k resistors the gain is 0.5, the output impedance is 1k in parallel with 1k, 500 ohms,
// and the input impedance is their sum, 2000 ohms.
TEST(SweptAnalysis, TransferFunctionOfADivider) {
  struct Case {
    bool sweep;
    std::size_t points;
  };
  // One point per decade from 1 to 100 gives 1, 10 and 100, three points; the results are the same
  // at each because the circuit is purely resistive.
  for (const Case& c : {Case{false, 1}, Case{true, 3}}) {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 0.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    JOB* job = r.create(DescriptorTF, "Small signal transfer function");
    setJobParam(job, "V", "out");
    // The source was added as V1; the lower-case name shows that the lookup ignores case, while
    // the signal name keeps the spelling of the circuit.
    setJobParam(job, "INSRC", "v1");
    if (c.sweep)
      setJobParam(job, "dec", {1, 1, 100});
    ASSERT_EQ(r.run(), OK);
    ASSERT_EQ(r.control.signalNames.back(), (std::vector<std::string>{"V1#Vgain", "Zout", "Zin"}));
    ASSERT_EQ(r.control.points.size(), c.points);
    if (!c.sweep) {
      EXPECT_EQ(r.control.points[0].x, 0.0) << "a plain transfer function is the one point at F = 0";
    }
    for (const engine_test::WrittenPoint& p : r.control.points) {
      EXPECT_NEAR(std::abs(p.complexValues.at(0) - 0.5), 0.0, 1e-12);
      EXPECT_NEAR(std::abs(p.complexValues.at(1) - 500.0), 0.0, 1e-9);
      EXPECT_NEAR(std::abs(p.complexValues.at(2) - 2000.0), 0.0, 1e-9);
      EXPECT_EQ(p.analysisValue, p.x) << "devices see the swept value";
    }
  }
}

} // namespace

namespace {

using engine_test::ScriptedSolver;

TEST(SweptAnalysis, PauseReturnsAfterThePointAndResumesAtTheNext) {
  SweptRun r;
  r.source("Vsource", "V1", "in", "0", 0.0, 0.0);
  r.resistor("R1", "in", "0", 1e3);
  JOB* job = r.create(DescriptorDC, "DC Sweep");
  setJobParam(job, "device", "V1");
  setJobParam(job, "stp", {0, 4, 1});
  // One answer is used per point: x = 0 goes on, and the pause comes at x = 1 after that point has
  // been written.
  r.control.stopAnswers = {0, E_PAUSE};
  ASSERT_EQ(r.run(), E_PAUSE);
  EXPECT_EQ(r.xs(), (std::vector<double>{0, 1}));
  // The false argument continues the paused job, where run() passes true to start one. The context
  // must be the one the paused run used.
  ASSERT_EQ(doJob(r.c, false, &r.context, nullptr, nullptr), OK);
  EXPECT_EQ(r.xs(), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.control.groups.size(), 1u) << "the resumed run writes into the same group";
}

TEST(SweptAnalysis, SingularComplexFactorisationReordersOnceAfterReloading) {
  struct Case {
    std::vector<int> results;
    int status;
    int orders;
  };
  // A refactorisation found singular is reloaded and reordered; the reordered
  // result is final. A matrix never factored as complex is ordered so too.
  for (const Case& c : {Case{{E_SINGULAR}, OK, 1}, Case{{E_SINGULAR, E_SINGULAR}, E_SINGULAR, 1}, Case{{}, OK, 1}}) {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    r.create(DescriptorAC, "Small signal AC");
    // The job driver is bypassed here, so the test sets the analysis mode and calls setup and the
    // operating point itself, in that order, before any AC load.
    r.c->analysisMode = AnalysisAC;
    ASSERT_EQ(r.c.setup(), OK);
    ASSERT_EQ(r.c.operatingPoint(), OK);
    // The mode is noted before the load so that its restoration is checked on the failing path as
    // well.
    const std::uint32_t mode = r.c->mode;
    // The scripted solver goes in after the operating point, so that real solution is computed
    // without it.
    ScriptedSolver scripted(r.c);
    // One scripted failure is cured by the reordering; two use up that retry as well and the load
    // returns E_SINGULAR. In all three cases the matrix is ordered exactly once.
    scripted.complexFactorResults.assign(c.results.begin(), c.results.end());
    EXPECT_EQ(CKTacLoadFactor(r.c), c.status);
    EXPECT_EQ(scripted.complexOrderCalls, c.orders);
    EXPECT_EQ(r.c->mode, mode);
    EXPECT_EQ(r.c->matrixFlags & 0x2u, 0u) << "the reorder request is spent";
  }
}

TEST(SweptAnalysis, NoisePointEndsWithAFailedFactorisation) {
  // The cast gives both list elements the type const char*; a bare nullptr would leave the list
  // without a common type to deduce.
  for (const char* input : {"V1", static_cast<const char*>(nullptr)}) {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    JOB* job = r.create(DescriptorNoise, "Noise");
    setJobParam(job, "V", "out");
    if (input)
      setJobParam(job, "INSRC", input);
    r.c->analysisMode = AnalysisNoise;
    ASSERT_EQ(r.c.setup(), OK);
    ASSERT_EQ(r.c.operatingPoint(), OK);
    NoiseAnalysis noise(r.c);
    ASSERT_EQ(noise.prepare(r.c), OK);
    ScriptedSolver scripted(r.c);
    // Two failures are needed, as the first one alone would be cured by the reordered retry.
    scripted.complexFactorResults.assign(2, E_SINGULAR);
    // A noise total cannot be negative, so -1 still being there shows that nothing was summed or
    // reset after the failure.
    noise.totalOutputNoise = -1.0;
    EXPECT_EQ(noise.solvePoint(r.c), E_SINGULAR) << (input ? input : "no input");
    EXPECT_EQ(noise.totalOutputNoise, -1.0) << "no device noise after the failure";
    // The test calls prepare and solvePoint itself, so it also has to put the source values back,
    // even though the point failed.
    noise.restoreSourceValues(r.c);
  }
}

// Both the input source and an uninvolved one are followed through a noise job, first by asking
// for their values and then by a later AC run on the same circuit.
TEST(SweptAnalysis, NoiseLeavesEverySourceItsAcValue) {
  SweptRun r;
  DEVinstance* v1 = r.source("Vsource", "V1", "in", "0", 1.0, 2.0);
  DEVinstance* v2 = r.source("Vsource", "V2", "b", "0", 1.0, 5.0);
  r.resistor("R1", "in", "out", 1e3);
  r.resistor("R2", "out", "b", 1e3);
  JOB* noise = r.create(DescriptorNoise, "Noise");
  setJobParam(noise, "V", "out");
  setJobParam(noise, "INSRC", "V1");
  ASSERT_EQ(r.run(), OK);
  EXPECT_DOUBLE_EQ(r.c.askReal(v1, "acmag"), 2.0);
  EXPECT_DOUBLE_EQ(r.c.askReal(v2, "acmag"), 5.0);
  // An AC run after it sees both sources: out = (2 + 5) / 2.
  JOB* ac = r.create(DescriptorAC, "Small signal AC");
  setJobParam(ac, "list", {10});
  ASSERT_EQ(r.run(), OK);
  const std::size_t out = static_cast<std::size_t>(r.c.node("out") - 1);
  // The recorder keeps the points of both runs, so the AC result is the last one. Had V2 been left
  // at zero, the output would be 1 instead of 3.5.
  EXPECT_NEAR(std::abs(r.control.points.back().complexValues.at(out) - 3.5), 0.0, 1e-9);
}

} // namespace

namespace {

// A DC sweep of five points over a divider, with the acceptance device, inside
// an outer run of `outerSteps` steps when that is above 1.
struct AcceptanceRun {
  explicit AcceptanceRun(int outerSteps) {
    r.source("Vsource", "V1", "in", "0", 0.0, 0.0);
    r.resistor("R1", "in", "0", 1e3);
    r.c.add("TA", "A1", {});
    JOB* job = r.create(DescriptorDC, "DC Sweep");
    setJobParam(job, "device", "V1");
    setJobParam(job, "stp", {0, 4, 1});
    if (outerSteps > 1) {
      JOB* sweep = r.create(DescriptorSweep, "Sweep Analysis");
      setJobFlag(sweep, "temp");
      // The last temperature is 27 + outerSteps - 1, so the number of steps equals outerSteps: 2
      // gives 27 and 28 degrees. No resistor has a temperature coefficient here, so the steps
      // serve just to repeat the inner sweep.
      setJobParam(sweep, "stp", {27, 27.0 + outerSteps - 1, 1});
    }
  }
  SweptRun r;
};

// What the acceptance device returns at a point decides how far the ending reaches. The point it
// was asked about is already written in each case.
TEST(SweptAnalysis, DeviceAcceptanceEndsTheSweepOrTheJob) {
  struct Case {
    int outerSteps;
    std::vector<int> answers; // of the points in order
    int result;
    std::vector<double> xs;
  };
  const Case cases[] = {
      {1, {0, 0, E_FINISH}, OK, {0, 1, 2}},                     // the inner sweep ends after the point
      {2, {0, E_FINISH}, OK, {0, 1, 0, 1, 2, 3, 4}},            // the next outer step runs
      {2, {0, E_FINISH_ANAL}, OK, {0, 1}},                      // the whole job ends
      {1, {0, E_PAUSE}, E_PAUSE, {0, 1}},                       // paused after the point
  };
  for (const Case& c : cases) {
    AcceptanceRun run(c.outerSteps);
    // The script is filled after the run is constructed, because constructing the SweptRun clears
    // it. Once it is used up the device answers 0, so the second outer step of the E_FINISH case
    // goes through all five points.
    engine_test::acceptanceScript().assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(run.r.run(), c.result);
    EXPECT_EQ(run.r.xs(), c.xs);
  }
}

TEST(SweptAnalysis, SweptJobIsOnItsFinalStepAtTheLastPointOnly) {
  AcceptanceRun run(1);
  ASSERT_EQ(run.r.run(), OK);
  // The device notes an answer at every sweep point even with an empty script, but not at
  // operating points, so the five entries match x = 0 to 4.
  EXPECT_EQ(engine_test::finalStepAnswers(), (std::vector<int>{0, 0, 0, 0, 1}));
}

// The device asks for a pause at the first point while writing that same point fails. The write
// error must win, or the caller would resume a job whose output is broken.
TEST(SweptAnalysis, PauseDoesNotHideAFailureOfTheSamePoint) {
  AcceptanceRun run(1);
  engine_test::acceptanceScript().push_back(E_PAUSE);
  run.r.control.throwBufferException = true;
  EXPECT_EQ(run.r.run(), E_WRITEDATAERROR);
}

} // namespace

namespace {

TEST(SweptAnalysis, SmallSignalRunOfSeveralStepsNamesItsOperatingPointGroup) {
  struct Case {
    bool writeDcop;
    std::size_t groups;
    int divisions;
    const char* dcOpGroup;
  };
  // Without "writedcop" no operating point is written; with it, one group
  // holds the operating point of every outer step.
  for (const Case& c : {Case{false, 1, 1, "none"}, Case{true, 2, 2, "group1"}}) {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    JOB* job = r.create(DescriptorAC, "Small signal AC");
    setJobParam(job, "list", {1, 10});
    JOB* sweep = r.create(DescriptorSweep, "Sweep Analysis");
    setJobFlag(sweep, "temp");
    setJobParam(sweep, "stp", {0, 50, 50});
    if (c.writeDcop)
      setJobFlag(sweep, "writedcop");
    ASSERT_EQ(r.run(), OK);
    EXPECT_EQ(r.control.groups.size(), c.groups);
    EXPECT_EQ(r.control.divisions, c.divisions);
    EXPECT_EQ(r.control.dcOpGroupNames.back(), c.dcOpGroup);
    // Two outer steps of two frequencies make four points in both cases; the operating points are
    // not counted among them.
    EXPECT_EQ(r.control.points.size(), 4u);
  }
}

TEST(SweptAnalysis, NoiseWithoutInputAndAtZeroFrequency) {
  {
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    r.resistor("R2", "out", "0", 1e3);
    JOB* job = r.create(DescriptorNoise, "Noise");
    EXPECT_EQ(r.c->omega, 6283.185307179586) << "a new noise job puts the circuit at 1 kHz";
    setJobParam(job, "V", "out");
    ASSERT_EQ(r.run(), OK);
    const std::vector<std::string> names{"R2#therm", "R2#1overf", "R2#noise", "R1#therm",
                                         "R1#1overf", "R1#noise",  "onoise"};
    EXPECT_EQ(r.control.signalNames.back(), names) << "no input source: no input noise";
    // Without a sweep the job is solved at its single default frequency.
    ASSERT_EQ(r.control.points.size(), 1u);
    EXPECT_EQ(r.control.points[0].x, 1000.0) << "a new noise job is at 1 kHz";
    EXPECT_NEAR(r.control.points[0].values.at(6) / std::sqrt(kFourKT * 500), 1.0, 1e-9);
  }
  {
    // F = 0 is reported and the job fails, though its sweep has positive frequencies.
    SweptRun r;
    r.source("Vsource", "V1", "in", "0", 1.0, 1.0);
    r.resistor("R1", "in", "out", 1e3);
    JOB* job = r.create(DescriptorNoise, "Noise");
    setJobParam(job, "V", "out");
    // The zero is set explicitly, since a new job starts at 1 kHz and would pass the check.
    setJobParam(job, "F", 0.0);
    setJobParam(job, "dec", {1, 1, 10});
    EXPECT_EQ(r.run(), ER_GENERAL);
    EXPECT_EQ(engine_test::errorTexts(r.c),
              std::vector<std::string>{"Frequency for noise analysis must be greater than zero"});
  }
}

TEST(SweptAnalysis, TransferFunctionInputWithoutCurrentHasAnOpenImpedance) {
  SweptRun r;
  r.source("Vsource", "V1", "in", "0", 1.0, 0.0);
  // V2 is alone on node a, so no current can flow through it and it has no path to the output.
  r.source("Vsource", "V2", "a", "0", 1.0, 0.0);
  r.resistor("R1", "in", "out", 1e3);
  r.resistor("R2", "out", "0", 1e3);
  JOB* job = r.create(DescriptorTF, "Small signal transfer function");
  setJobParam(job, "V", "out");
  setJobParam(job, "INSRC", "V2");
  ASSERT_EQ(r.run(), OK);
  // Instances are listed newest first.
  ASSERT_EQ(r.control.signalNames.back(), (std::vector<std::string>{"V2#Vgain", "V1#Vgain", "Zout", "Zin"}));
  const std::vector<std::complex<double>>& values = r.control.points.at(0).complexValues;
  EXPECT_EQ(values.at(0), 0.0);
  EXPECT_NEAR(values.at(1).real(), 0.5, 1e-12);
  // With no input current the impedance would be a division by zero; the result is the finite real
  // value 1e30 instead.
  EXPECT_EQ(values.at(3), std::complex<double>(1e30, 0.0));
}

} // namespace
