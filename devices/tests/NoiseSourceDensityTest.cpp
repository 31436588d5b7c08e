// Noise densities and gains at the output of a noise analysis, read from an
// adjoint solution placed in the circuit's right-hand side, and the hand-over
// of the sources to the real-time noise generator.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <quadmath.h>

#include "kernel/Circuit.h"
#include "loadservices/RealTimeNoise.h"
#include "devices/DeviceDatabase.h"
#include "devices/NoiseSourceDensity.h"
#include "devices/tests/DevicePassesTestCircuit.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBoltzmann = 1.3806226e-23;
constexpr double kCharge = 1.6021918e-19;

// Node 1 has the transfer 3 + 4i to the output (|H|^2 = 25), node 2 has 1;
// node 0 is ground.
class NoiseHelpersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(CKTcreateCircuit(&circuit, DeviceDatabaseImp::instance(), YString(), nullptr, 0), 0);
    circuit->rhs = rhs;
    circuit->rhsImag = rhsImag;
    circuit->temperature = 300.15;
  }
  void TearDown() override {
    circuit->rhs = nullptr;
    circuit->rhsImag = nullptr;
    CKTdeleteCircuit(circuit);
  }
  void atFrequency(double hertz) { circuit->omega = 2 * kPi * hertz; }

  Circuit* circuit = nullptr;
  Real80 rhs[3] = {0, 3, 1};
  Real80 rhsImag[3] = {0, 4, 0};
};

void expectRelative(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-14 * std::fabs(expected)) << expected;
}

TEST_F(NoiseHelpersTest, SourceDensitiesByKind) {
  atFrequency(1000);
  expectRelative(devif_NoiseSource(circuit, NoiseShot, 1, 0, -2e-3, 0, nullptr), 25 * 2 * kCharge * 2e-3);
  expectRelative(devif_NoiseSource(circuit, NoiseThermal, 1, 0, 1e-3, 0, nullptr),
                 25 * 4 * kBoltzmann * 300.15 * 1e-3);
  expectRelative(devif_NoiseSource(circuit, NoiseFrequencyShaped, 1, 0, 1e-12, -1, nullptr), 25 * 1e-12 / 1000);
  expectRelative(devif_NoiseSource(circuit, NoiseFrequencyShaped, 1, 0, 1e-12, -0.5, nullptr),
                 25 * 1e-12 / std::sqrt(1000.0));
  for (int kind : {0, 3, 5, -1})
    EXPECT_EQ(devif_NoiseSource(circuit, kind, 1, 0, 1.0, 0, nullptr), 0.0) << kind;
}

// The thermal density of 1 mS at 300.15 K through a unit transfer.
TEST_F(NoiseHelpersTest, ThermalDensityUsesTheCircuitTemperature) {
  rhs[1] = 1;
  rhsImag[1] = 0;
  atFrequency(50);
  expectRelative(devif_NoiseSource(circuit, NoiseThermal, 1, 0, 1e-3, 0, nullptr), 4 * 1.3806226e-23 * 300.15 * 1e-3);
  circuit->temperature = 600.3;
  expectRelative(devif_NoiseSource(circuit, NoiseThermal, 1, 0, 1e-3, 0, nullptr), 8 * 1.3806226e-23 * 300.15 * 1e-3);
}

TEST_F(NoiseHelpersTest, EqualNodesGiveNoDensity) {
  atFrequency(1e6);
  for (int kind : {NoiseShot, NoiseThermal, NoiseFrequencyShaped})
    EXPECT_EQ(devif_NoiseSource(circuit, kind, 1, 1, 1.0, -1, nullptr), 0.0) << kind;
  EXPECT_EQ(CKTnoiseFreqDensity(circuit, 2, 2, 1.0, -1, nullptr), 0.0);
}

TEST_F(NoiseHelpersTest, FrequencyFactorOfTheShapedDensity) {
  struct Case {
    double hertz, exponent, expected;
  };
  // Between nodes 1 and 2: (3 - 1)^2 + 4^2 = 20.
  const Case cases[] = {
      {0, 0, 2 * 20},                        // p = 0 needs no frequency, not even a nonzero one
      {1e5, 0, 2 * 20},                      // and does not depend on it
      {200, -1, 2 * 20 / 200.0},             // p = -1 divides by f
      {200, 2, 2 * 20 * 200.0 * 200.0},      // other exponents use pow
      {-200, 1, 2 * 20 * 200.0},             // the frequency is taken positive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hertz);
    atFrequency(c.hertz);
    expectRelative(CKTnoiseFreqDensity(circuit, 1, 2, 2.0, c.exponent, nullptr), c.expected);
    expectRelative(devif_NoiseSource(circuit, NoiseFrequencyShaped, 1, 2, 2.0, c.exponent, nullptr), c.expected);
  }
}

TEST_F(NoiseHelpersTest, GainScalesTheAmplitude) {
  struct Case {
    double hertz, exponent, re, im;
  };
  const Case cases[] = {
      {0, 0, 2, 4},            // p = 0: the plain differences, also at f = 0
      {0, -1, 0, 0},           // f = 0 with p other than 0: nothing
      {0, 0.5, 0, 0},
      {100, -1, 0.02, 0.04},   // p = -1 divides by f
      {100, 1, 200, 400},      // on the amplitude, not its square
      {100, 0.5, 20, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    atFrequency(c.hertz);
    double re = -7, im = -7;
    devif_NoiseGain(circuit, 1, 2, c.exponent, &re, &im);
    EXPECT_NEAR(re, c.re, 1e-14 * std::fabs(c.re));
    EXPECT_NEAR(im, c.im, 1e-14 * std::fabs(c.im));
  }
}

// The frequency is formed in 80-bit with pi to 80 bits: at these frequencies
// a double pi moves 1/f off the correctly rounded double.
TEST_F(NoiseHelpersTest, FrequencyDivisionIsCorrectlyRounded) {
  rhs[1] = 1;
  rhsImag[1] = 0;
  for (double hertz : {21.3, 42.3, 70.3, 140.3, 147.3}) {
    SCOPED_TRACE(hertz);
    atFrequency(hertz);
    const double expected =
        static_cast<double>(Quad(1) / (static_cast<Quad>(circuit->omega) * Quad(0.5) / M_PIq));
    EXPECT_EQ(CKTnoiseFreqDensity(circuit, 1, 0, 1.0, -1, nullptr), expected);
    double re = 0, im = 0;
    devif_NoiseGain(circuit, 1, 0, -1, &re, &im);
    EXPECT_EQ(re, expected);
  }
}

// What the noise operation of the device below saw during the real-time pass.
struct InjectionReport {
  double returns[7];
  double re, im;
};
InjectionReport injection;

// Calls every helper once per instance, in the same order as a device would
// in every pass; two calls without an instance and one of an unknown kind.
int noisyNoise(int, int, DEVmodel* models, Circuit* circuit, RefArray<double>*, double*) {
  DEVinstance* instance = models->instances;
  injection.returns[0] = CKTnoiseFreqDensity(circuit, 1, 2, 4e-6, 0, instance);
  injection.returns[1] = devif_NoiseSource(circuit, NoiseShot, 1, 2, -1e-3, 0, instance);
  injection.returns[2] = devif_NoiseSource(circuit, NoiseThermal, 1, 0, 1e-3, 0, instance);
  injection.returns[3] = devif_NoiseSource(circuit, NoiseFrequencyShaped, 2, 0, 9e-6, -1, instance);
  injection.returns[4] = devif_NoiseSource(circuit, 3, 1, 2, 1.0, 0, instance);
  injection.returns[5] = devif_NoiseSource(circuit, NoiseShot, 1, 2, 1.0, 0, nullptr);
  injection.returns[6] = CKTnoiseFreqDensity(circuit, 1, 2, 1.0, 0, nullptr);
  injection.re = injection.im = -7;
  devif_NoiseGain(circuit, 1, 2, 0, &injection.re, &injection.im);
  return 0;
}

struct NoisyDevice : SPICEdev {
  NoisyDevice() {
    name = "Noisy";
    description = name;
    numNoiseSources = 5;
    instSize = sizeof(DEVinstance) + 16;
    modelSize = sizeof(DEVmodel);
    DEVnoise = noisyNoise;
  }
};

// In the scale-recording state each injected source keeps sqrt(|density|),
// which shows which density reached which source.
TEST(NoiseInjectionTest, SourcesGoToTheGeneratorInCallOrder) {
  NoisyDevice noisy;
  DevicePassesTestCircuit circuit({&noisy});
  DEVinstance* x = circuit.instance(circuit.model(0, "m"), "x");
  Real80 rhs[3] = {};
  circuit->rhs = rhs;
  circuit->temperature = 300.15;
  RealTimeNoiseData* data = CKTlocalData<RealTimeNoiseData>(circuit);
  RealTimeNoiseSettings settings;
  settings.stop = 1;
  settings.interval = 0.1;
  settings.mode = 1;
  ASSERT_EQ(data->start(circuit, settings), 0);
  ASSERT_EQ(CKTloadRealTimeNoise(circuit), 0);
  circuit->rhs = nullptr;

  EXPECT_EQ(std::vector<double>(injection.returns, injection.returns + 7),
            (std::vector<double>{1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(injection.re, -7);
  EXPECT_EQ(injection.im, -7);
  std::vector<RtnNoiseSource>* sources = data->sourcesOf(x);
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(sources->size(), 5u);
  const double scales[] = {2e-3, std::sqrt(2 * kCharge * 1e-3), std::sqrt(4 * kBoltzmann * 300.15 * 1e-3), 3e-3, 0};
  const double exponents[] = {0, 0, 0, -1, 0};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR((*sources)[k].scale, scales[k], 1e-14 * scales[k]);
    EXPECT_EQ((*sources)[k].exponent, exponents[k]);
  }
  // Outside the pass the helpers compute densities again.
  Real80 unit[3] = {0, 1, 0};
  Real80 zero[3] = {};
  circuit->rhs = unit;
  circuit->rhsImag = zero;
  EXPECT_NEAR(CKTnoiseFreqDensity(circuit, 1, 2, 4e-6, 0, x), 4e-6, 1e-20);
  circuit->rhs = nullptr;
  circuit->rhsImag = nullptr;
}

} // namespace
