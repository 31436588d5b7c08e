// Real-time noise: the seeded Gaussian generator, the sample schedule and its
// breakpoints, octave bands, sample statistics against the white-noise
// density, and the injection of the interpolated values during a load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/RealTimeNoise.h"
#include "loadservices/RealTimeNoiseGenerator.h"
#include "loadservices/tests/EngineTestCircuit.h"
#include "loadservices/tests/TransientTestJob.h"

namespace {

// The tests take real-time noise at three depths: the bare generator, one noise source drawing its
// samples, and a whole circuit in which accepted points draw and loads inject. Seeding takes no
// circuit, so the generator's state is shared between tests, and a test that draws values seeds it
// first. In the circuit tests start() sets up the schedule, acceptAt() draws the sample for the
// end of the coming interval, and injectedAt() runs a load at a time inside it. That load calls
// back into noisyNoise, which reports the density and exponent that turn the samples into
// currents. An interval can only be loaded after the accept that opens it.
TEST(RealTimeNoiseGeneratorTest, SameSeedSameSequenceAndSeedingDropsTheCache) {
  CKTseedRealTimeNoise(42);
  // Three draws are an odd number, so a generator that makes its values in pairs still holds one
  // when it is seeded again.
  const double a1 = rtnGaussian();
  const double a2 = rtnGaussian();
  const double a3 = rtnGaussian();
  CKTseedRealTimeNoise(42);
  EXPECT_EQ(rtnGaussian(), a1);
  CKTseedRealTimeNoise(42); // the cached second value is dropped
  EXPECT_EQ(rtnGaussian(), a1);
  EXPECT_EQ(rtnGaussian(), a2);
  EXPECT_EQ(rtnGaussian(), a3);
  CKTseedRealTimeNoise(43);
  EXPECT_NE(rtnGaussian(), a1);
}

TEST(RealTimeNoiseGeneratorTest, IntegersAndGaussiansHaveTheirRanges) {
  CKTseedRealTimeNoise(7);
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t r = rtnRandomInteger();
    ASSERT_GE(r, 0);
  }
  // 40000 draws: the mean within 4 standard errors of 0, the variance within 3% of 1.
  const int n = 40000;
  // The seed is fixed, so these sums come out the same in each run and the statistical bounds
  // cannot fail by chance now and then.
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const double g = rtnGaussian();
    sum += g;
    squares += g * g;
  }
  // With 40000 draws the standard error of the mean is 1/200, so the bound is 0.02.
  EXPECT_NEAR(sum / n, 0.0, 4 / std::sqrt(double(n)));
  // The variance of n Gaussian squares has a standard error of sqrt(2/n), about 0.007 here, so
  // 0.03 is a little over four of them.
  EXPECT_NEAR(squares / n, 1.0, 0.03);
}

TEST(RtnNoiseSourceTest, WhiteSamplesHaveTheDensitysStandardDeviation) {
  const double density = 4e-20, interval = 1e-9;
  RtnNoiseSource source;
  // In mode 1 the sample already contains the amplitude, so the source is given the square root of
  // the density.
  source.scale = std::sqrt(density);
  CKTseedRealTimeNoise(3);
  const int n = 40000;
  double squares = 0;
  for (int i = 0; i < n; ++i) {
    source.drawSample(1, i, interval);
    squares += source.next * source.next;
  }
  // Samples spaced by the interval cover frequencies up to 1/(2 * interval), so their variance is
  // density / (2 * interval): 4e-20 / 2e-9 = 2e-11, a deviation of about 4.5e-6.
  EXPECT_NEAR(std::sqrt(squares / n), std::sqrt(density / (2 * interval)),
              0.03 * std::sqrt(density / (2 * interval)));
  source.scale = 0;
  source.drawSample(1, n, interval);
  EXPECT_EQ(source.next, 0.0) << "mode 1 without a learned scale draws silence";
}

TEST(RtnNoiseSourceTest, FlickerSourcesGetOctaveBandsOnce) {
  RtnNoiseSource white;
  // The exponent is left at its default here, and such a source needs no bands.
  white.ensureOctaves(1e-9, 1e-6);
  EXPECT_EQ(white.octaveCount, 0);
  RtnNoiseSource flicker;
  flicker.exponent = -1;
  flicker.ensureOctaves(1e-9, 1e-6);
  // The count is the base-2 logarithm of span over interval, rounded up: 1e-6 / 1e-9 = 1000 gives
  // 9.97, so 10.
  EXPECT_EQ(flicker.octaveCount, 10);
  flicker.ensureOctaves(1e-9, 1e-3);
  // The longer span alone would give 20 bands; a source that has its bands keeps them.
  EXPECT_EQ(flicker.octaveCount, 10);
  RtnNoiseSource shortSpan;
  shortSpan.exponent = -1.5;
  shortSpan.ensureOctaves(1e-9, 1e-9);
  // A span of a single interval has the logarithm 0, yet the source still gets one band.
  EXPECT_EQ(shortSpan.octaveCount, 1);
  flicker.scale = 1;
  CKTseedRealTimeNoise(5);
  for (int n = 0; n < 8; ++n)
    flicker.drawSample(1, n, 1e-9);
  EXPECT_NE(flicker.next, 0.0);
  flicker.reset();
  EXPECT_EQ(flicker.octaveCount, 0);
  EXPECT_EQ(flicker.next, 0.0);
}

TEST(RtnNoiseSourceTest, SpansOfMoreOctavesThanAnIntegerHoldsStillDraw) {
  RtnNoiseSource flicker;
  flicker.exponent = -1;
  flicker.scale = 1;
  flicker.ensureOctaves(1e-9, 1e21);
  // The ratio 1e30 gives log2 = 99.7, so 100 bands. That is more than an int has bits, so a band's
  // period of 2^k intervals cannot be computed in an int for the upper ones.
  EXPECT_EQ(flicker.octaveCount, 100);
  CKTseedRealTimeNoise(11);
  // The low indices are followed by one near the top of the int range, where the most index bits
  // come into play.
  for (int n : {0, 1, 2, 3, 1 << 30})
    flicker.drawSample(1, n, 1e-9);
  EXPECT_TRUE(std::isfinite(flicker.next));
  EXPECT_NE(flicker.next, 0.0);
}

// A noisy device: each instance reports one source of density 4e-20 between
// nodes 1 and 2, through the real-time injection while that pass runs.
struct NoisyInstance {
  // This must stay the first member: DEVinstance pointers are cast to NoisyInstance, which works
  // only while both share one address. The fixture allocates sizeof(NoisyInstance) to make room
  // for the exponent behind it.
  DEVinstance gen;
  double exponent;
};

// Filled in by noisyNoise, so that a test can check after the load what the flag was during the
// pass.
bool activeDuringNoise = false;

// Stands in for a device's noise routine and is called by CKTloadRealTimeNoise. The expectations
// in it fail the running test if the load passes another mode or operation, or too small a value
// array.
int noisyNoise(int mode, int operation, DEVmodel* models, Circuit* circuit, RefArray<double>* values, double*) {
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(operation, 2);
  EXPECT_GE(values->size(), 100u);
  activeDuringNoise = CKTrealTimeNoiseActive();
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      CKTaddRealTimeNoise(circuit, instance, 1, 2, 4e-20,
                          reinterpret_cast<NoisyInstance*>(instance)->exponent);
  return OK;
}

struct NoisyDevice : SPICEdev {
  NoisyDevice() {
    name = "NOISY";
    // One source per instance, so sourcesOf(instance)->front() is the whole set and source index 1
    // is already out of range.
    numNoiseSources = 1;
    DEVnoise = noisyNoise;
  }
};

class RealTimeNoiseTest : public ::testing::Test {
protected:
  // The model and instance are built by hand and hung into list 0, the place of the only device
  // type in the table. The right-hand side is the fixture's own array, so a test can read what a
  // load added.
  RealTimeNoiseTest() : job(circuit, 1e-15), scope(circuit, &job) {
    model = DEVmodel::create(circuit, 0, "n", sizeof(DEVmodel));
    instance = DEVinstance::create(circuit, model, "N1", sizeof(NoisyInstance));
    model->instances = instance;
    circuit->modelLists[0] = model;
    circuit->rhs = rhs;
    CKTseedRealTimeNoise(1);
  }
  // Unhooks the lists and the array first, so the circuit, which is destroyed after this body,
  // holds no pointers to freed or dying storage.
  ~RealTimeNoiseTest() override {
    circuit->modelLists[0] = nullptr;
    circuit->rhs = nullptr;
    DEVinstance::destroy(instance);
    DEVmodel::destroy(model);
  }
  RealTimeNoiseData& data() { return *CKTlocalData<RealTimeNoiseData>(circuit); }
  int start(double rtnStart, double rtnStop, double step, double tstop, int mode) {
    return data().start(circuit, RealTimeNoiseSettings{rtnStart, rtnStop, step, tstop, mode});
  }
  // Accepts a point at `time` aimed at the noise breakpoint.
  void acceptAt(double time) {
    // The accept must see the pending breakpoint as the job's target. The last accepted time is
    // moved only afterwards, so during the call it still belongs to the preceding point.
    circuit->time = time;
    job.target = data().breakId;
    EXPECT_EQ(CKTacceptRealTimeNoise(circuit), OK);
    circuit->lastAcceptedTime = time;
  }
  double injectedAt(double time) {
    circuit->time = time;
    // Clearing both nodes makes the result the contribution of this one load. A current between
    // two nodes enters them with opposite signs, which is checked on each call.
    rhs[1] = rhs[2] = 0;
    EXPECT_EQ(CKTloadRealTimeNoise(circuit), OK);
    EXPECT_EQ(rhs[1], -rhs[2]);
    return static_cast<double>(rhs[1]);
  }

  // The order of these members matters: the circuit is built from the device and the job from the
  // circuit, and the scope, destroyed before the job, clears the current job while it still
  // exists.
  NoisyDevice device;
  EngineTestCircuit circuit{64, {&device}};
  TransientTestJob job;
  CurrentJobScope scope;
  DEVmodel* model = nullptr;
  DEVinstance* instance = nullptr;
  Real80 rhs[3] = {0, 0, 0};
};

TEST_F(RealTimeNoiseTest, InvalidDefinitionsAreErrors) {
  ASSERT_EQ(circuit.database()->deviceCount(), 1);
  struct Case {
    double start, stop, step, tstop;
  };
  // In turn: a zero step, a negative step, a stop equal to the start, and no transient time to run
  // in.
  const Case cases[] = {{0, 0, 0, 10e-9}, {0, 0, -1e-9, 10e-9}, {5e-9, 5e-9, 1e-9, 10e-9}, {0, 0, 1e-9, 0}};
  for (const Case& cs : cases) {
    EXPECT_EQ(start(cs.start, cs.stop, cs.step, cs.tstop, 0), ER_GENERAL);
    EXPECT_FALSE(data().active);
  }
  const std::vector<YString>& errors = CKTgetErrorList(circuit)->errors.texts;
  // Four failures leave one entry, so an identical text is not listed again.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(std::string(errors[0].view()), "Invalid real-time noise definition");
}

TEST_F(RealTimeNoiseTest, SamplesRunOnTheIntervalGridAndFadeOutAtTheStop) {
  // A stop time of 0 stands for the end of the transient, here 10 ns.
  ASSERT_EQ(start(0, 0, 1e-9, 10e-9, 0), OK);
  EXPECT_TRUE(circuit->realTimeNoise);
  std::vector<double> nextValues;
  for (int k = 0; k <= 10; ++k) {
    acceptAt(k * 1e-9);
    // The accept at k ns draws the value for k + 1 ns, so entry 9 belongs to the stop time.
    nextValues.push_back(data().sourcesOf(instance)->front().next);
    int id = 0;
    const double pending = CKTgetBreak(circuit, 0, &id, nullptr, nullptr, nullptr);
    if (k < 10) {
      EXPECT_DOUBLE_EQ(pending, (k + 1) * 1e-9) << k;
      EXPECT_EQ(data().sampleCount, k + 1);
    }
    // Removes the breakpoint just read, so that the next round reads the one its own accept sets.
    // The accept compares ids only and still draws at a cleared breakpoint.
    CKTclearBreak(circuit, id);
  }
  for (int k = 0; k < 9; ++k)
    EXPECT_NE(nextValues[static_cast<std::size_t>(k)], 0.0) << k;
  EXPECT_EQ(nextValues[9], 0.0) << "the interval to the stop time ends at zero";
  EXPECT_TRUE(data().lastInterval);
  EXPECT_FALSE(data().active) << "the point after the last interval ends the noise";
}

TEST_F(RealTimeNoiseTest, LaterStartWaitsForItsBreakpoint) {
  ASSERT_EQ(start(3e-9, 0, 1e-9, 10e-9, 0), OK);
  acceptAt(0);
  EXPECT_EQ(data().sampleCount, 0);
  EXPECT_EQ(data().nextSampleTime, 3e-9);
  // The time matches the first sample here but the target does not, so the time alone must not
  // trigger a draw.
  job.target = -1;
  circuit->time = 3e-9;
  CKTacceptRealTimeNoise(circuit);
  EXPECT_EQ(data().sampleCount, 0) << "a point not aimed at the sample breakpoint draws nothing";
  acceptAt(3e-9);
  EXPECT_EQ(data().sampleCount, 1);
}

TEST_F(RealTimeNoiseTest, WhiteNoiseIsInjectedLinearlyBetweenSamples) {
  reinterpret_cast<NoisyInstance*>(instance)->exponent = 0;
  ASSERT_EQ(start(0, 0, 1e-9, 10e-9, 0), OK);
  acceptAt(0);
  // The second accept moves the sample for 1 ns into prev and draws the one for 2 ns into next.
  // Mode 0 keeps both without the amplitude, which the load multiplies in.
  acceptAt(1e-9);
  const RtnNoiseSource& source = data().sourcesOf(instance)->front();
  const double amplitude = 2e-10; // sqrt(4e-20)
  EXPECT_DOUBLE_EQ(injectedAt(1e-9), amplitude * source.prev);
  // 1.25 ns lies a quarter of the way from 1 to 2 ns, so next weighs 0.25 and prev 0.75.
  EXPECT_DOUBLE_EQ(injectedAt(1.25e-9), amplitude * (0.25 * source.next + 0.75 * source.prev));
  EXPECT_DOUBLE_EQ(injectedAt(2e-9), amplitude * source.next);
  EXPECT_TRUE(activeDuringNoise);
  EXPECT_FALSE(CKTrealTimeNoiseActive());
  // The circuit still stands at 2 ns, so the device reads the end sample, without the amplitude.
  EXPECT_DOUBLE_EQ(devif_GetRealTimeNoise(circuit, instance, 0, 0), source.next);
  EXPECT_EQ(devif_GetRealTimeNoise(circuit, instance, 1, 0), 0.0);
  EXPECT_EQ(devif_GetRealTimeNoise(circuit, instance, -1, 0), 0.0);
}

TEST_F(RealTimeNoiseTest, ModeOneLearnsTheScaleDuringTheFirstInterval) {
  reinterpret_cast<NoisyInstance*>(instance)->exponent = 0;
  ASSERT_EQ(start(0, 0, 1e-9, 10e-9, 1), OK);
  acceptAt(0);
  // No density was known when the first sample was drawn, so this load injects nothing, but it
  // stores sqrt(4e-20) = 2e-10 as the scale. It has to run before the next accept, which draws
  // with that scale.
  EXPECT_EQ(injectedAt(0.5e-9), 0.0);
  EXPECT_DOUBLE_EQ(data().sourcesOf(instance)->front().scale, 2e-10);
  acceptAt(1e-9);
  const RtnNoiseSource& source = data().sourcesOf(instance)->front();
  EXPECT_NE(source.next, 0.0);
  EXPECT_DOUBLE_EQ(injectedAt(2e-9), source.next) << "the scale is already in the sample";
}

TEST_F(RealTimeNoiseTest, FlickerSourceIsSilentUntilItsOctavesExist) {
  reinterpret_cast<NoisyInstance*>(instance)->exponent = -1;
  ASSERT_EQ(start(0, 1000e-9, 1e-9, 2000e-9, 0), OK);
  acceptAt(0);
  // The exponent reaches the source only through this load, after the first sample was drawn, so
  // the source has no octave bands yet and contributes nothing.
  EXPECT_EQ(injectedAt(0.5e-9), 0.0);
  EXPECT_EQ(devif_GetRealTimeNoise(circuit, instance, 0, -1), 0.0);
  acceptAt(1e-9);
  // The span runs to the noise stop: 1000 intervals give 10 bands, where the 2000 of the transient
  // would give 11.
  EXPECT_EQ(data().sourcesOf(instance)->front().octaveCount, 10);
  acceptAt(2e-9);
  EXPECT_NE(injectedAt(2.5e-9), 0.0);
}

TEST_F(RealTimeNoiseTest, NothingIsInjectedOutsideTheTransientPoints) {
  reinterpret_cast<NoisyInstance*>(instance)->exponent = 0;
  ASSERT_EQ(start(0, 0, 1e-9, 10e-9, 0), OK);
  acceptAt(0);
  acceptAt(1e-9);
  circuit->mode = 0x20;
  EXPECT_EQ(injectedAt(1.5e-9), 0.0);
  circuit->mode = 0x1;
  circuit->inPseudoTransient = true;
  EXPECT_EQ(injectedAt(1.5e-9), 0.0);
  circuit->inPseudoTransient = false;
  // The same point does inject once both conditions allow it, so the zeros above do not come from
  // zero samples.
  EXPECT_NE(injectedAt(1.5e-9), 0.0);
}

TEST_F(RealTimeNoiseTest, ReseedingReproducesTheNoise) {
  reinterpret_cast<NoisyInstance*>(instance)->exponent = 0;
  std::vector<double> runs[2];
  for (std::vector<double>& run : runs) {
    CKTseedRealTimeNoise(9);
    // The second run starts on a circuit the first one has advanced. The last accepted time goes
    // back to 0, and breakpoints up to 1 s, far past the samples, are dropped so that none is left
    // over.
    circuit->lastAcceptedTime = 0;
    CKTdropBreaksUpTo(circuit, Quad(1));
    ASSERT_EQ(start(0, 0, 1e-9, 10e-9, 0), OK);
    for (int k = 0; k < 4; ++k) {
      acceptAt(k * 1e-9);
      run.push_back(data().sourcesOf(instance)->front().next);
    }
  }
  // The comparison is exact: the same seed and the same schedule must give identical values, not
  // merely close ones.
  EXPECT_EQ(runs[0], runs[1]);
}

} // namespace
