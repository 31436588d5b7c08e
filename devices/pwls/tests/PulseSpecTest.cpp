// The pulse family of waveforms: "PULSE", "PUL" and "TRI"
// parses, their messages, and the corners their generator produces.
#include <gtest/gtest.h>

#include <memory>

#include "devices/pwls/PulsePwlUserSpec.h"
#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/tests/PwlTestSupport.h"

namespace {

using pwl_test::Points;

// Restarts the specification at time 0, so repeated calls on one object are independent. The limit
// is what ends the loop for an endless train.
Points corners(PwlUserSpec& spec, int max = 40) {
  Points out;
  spec.start(0.0);
  double t = 0, v = 0;
  while (static_cast<int>(out.size()) < max && spec.nextPoint(&t, &v) == 0)
    out.emplace_back(t, v);
  return out;
}

// The size check is an ASSERT, which leaves the function before the loop could index past the end
// of a shorter list. Times get a tolerance because they are sums of rounded steps.
void expectPoints(const Points& actual, const Points& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(actual[k].first, expected[k].first, 1e-12) << what << " point " << k;
    EXPECT_DOUBLE_EQ(actual[k].second, expected[k].second) << what << " point " << k;
  }
}

// The prototype only serves to create a new object, which the caller then owns. EXPECT is used
// because ASSERT cannot return from a function that has a result; after a failed parse the object
// is still handed back.
std::unique_ptr<PwlUserSpec> parsed(const PwlUserSpec& prototype, const char* text) {
  std::unique_ptr<PwlUserSpec> spec(prototype.create());
  YString error;
  EXPECT_EQ(spec->parse(text, error), pwlsOk) << text << ": " << error.c_str();
  return spec;
}

TEST(PulseSpec, ParseErrorsAndTheirCodes) {
  struct Case {
    const char* text;
    int code;
    const char* message;
  };
  // The parts 0.5 + 0.5 + 0.5 make 1.5, more than the period of 1. For freq 1e-320 the period
  // would be 1e320, beyond the largest double of about 1.8e308, and so infinite.
  const Case cases[] = {
      {"period 1 freq 1", 3, "Must specify either FREQ or PERIOD parameters but not both"},
      // Without either, the later check's message is the one left.
      {"", 1, "RISE, FALL, and PERIOD must be greater than zero"},
      {"freq -1", 1, "RISE, FALL, and PERIOD must be greater than zero"},
      {"period 1 width -1", 1, "WIDTH must not be less than zero"},
      {"period 1 rise 0.5 fall 0.5 width 0.5", 1,
       "Invalid parameter in 'PULSE': 'period' is less than the sum of its parts."},
      {"period x", 3, "Unexpected value after 'period': x"},
      {"PERIOD 1 V1 .x", 3, "Unexpected value after 'v1': .x"},
      // A value or a derived period that overflows would stall the train.
      {"period 1e999", 3, "Unexpected value after 'period': 1e999"},
      {"freq 1e-320", 1, "Invalid parameter in 'PULSE': times must be finite"},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps parameters of one text from reaching the next.
    PulsePwlUserSpec spec;
    YString error;
    EXPECT_EQ(spec.parse(c.text, error), c.code) << c.text;
    EXPECT_STREQ(error.c_str(), c.message) << c.text;
  }
}

// The idle value 0 lies half way between the levels -1 and 1, so the first rise needs only half of
// 0.001. Then 0.0005 + 0.499 = 0.4995 ends the high part, the fall ends at 0.5005 and the low part
// at 0.9995. Later rises are full ones, centred on whole periods.
TEST(PulseSpec, PeriodAloneDerivesTheEdgesAndTheFirstRiseStartsHalfWay) {
  auto spec = parsed(PulsePwlUserSpec(), "period 1");
  auto& pulse = static_cast<PulsePwlUserSpec&>(*spec);
  EXPECT_DOUBLE_EQ(pulse.rise, 0.001);
  EXPECT_DOUBLE_EQ(pulse.fall, 0.001);
  EXPECT_DOUBLE_EQ(pulse.width, 0.499);
  EXPECT_DOUBLE_EQ(pulse.initialRise, 0.0005);
  EXPECT_NEAR(pulse.remainder, 0.499, 1e-15);
  expectPoints(corners(*spec, 9),
               {{0, 0}, {0.0005, 1}, {0.4995, 1}, {0.5005, -1}, {0.9995, -1},
                {1.0005, 1}, {1.4995, 1}, {1.5005, -1}, {1.9995, -1}},
               "endless train");
  EXPECT_TRUE(spec->isPulseType());
  double v = 0;
  EXPECT_EQ(spec->exactValue(0.2, &v), 6);
}

TEST(PulseSpec, AlternativeNamesAreReadOnlyWithoutTheMainOnes) {
  auto spec = parsed(PulsePwlUserSpec(), "period 1 t_rise 0.01 t_fall 0.02 pwidth 0.1 fall 0.03");
  auto& pulse = static_cast<PulsePwlUserSpec&>(*spec);
  EXPECT_DOUBLE_EQ(pulse.rise, 0.01);
  EXPECT_DOUBLE_EQ(pulse.fall, 0.03);
  EXPECT_DOUBLE_EQ(pulse.width, 0.1);
  auto both = parsed(PulsePwlUserSpec(), "period 1 width 0.2 pwidth 0.1 rise 1m rise 2m");
  EXPECT_DOUBLE_EQ(static_cast<PulsePwlUserSpec&>(*both).width, 0.2);
  EXPECT_DOUBLE_EQ(static_cast<PulsePwlUserSpec&>(*both).rise, 0.002) << "a name given twice keeps the later value";
}

// The last low part ends at 1.9995, and half an edge of 0.0005 leads back to the idle value at
// exactly 2.0.
TEST(PulseSpec, CyclesEndWithTheReturnToIdle) {
  expectPoints(corners(*parsed(PulsePwlUserSpec(), "period 1 cycles 2")),
               {{0, 0}, {0.0005, 1}, {0.4995, 1}, {0.5005, -1}, {0.9995, -1},
                {1.0005, 1}, {1.4995, 1}, {1.5005, -1}, {1.9995, -1}, {2.0, 0}},
               "two cycles");
  // A count of 0 still plays one cycle: the starting point, four corners and the return to idle
  // make six points.
  EXPECT_EQ(corners(*parsed(PulsePwlUserSpec(), "period 1 cycles 0")).size(), 6u) << "one cycle";
}

// From 0.5 up to 1 is a quarter of the swing from -1 to 1, so the first rise takes 0.00025 and
// ends at 0.25025.
TEST(PulseSpec, DelayHoldsIdleUntilTheFirstRise) {
  expectPoints(corners(*parsed(PulsePwlUserSpec(), "period 1 delay 0.25 v0 0.5"), 4),
               {{0, 0.5}, {0.25, 0.5}, {0.25025, 1}, {0.74925, 1}}, "delayed");
}

// In the mid-rise case a rise starts at 0.75, so the one before it started at -0.25. At time zero
// half of its 0.5 has passed, which gives the value 0, and the top is reached at 0.25.
TEST(PulseSpec, PhaseShiftedStarts) {
  // A negative delay runs the train from time zero in the middle of a cycle.
  expectPoints(corners(*parsed(PulsePwlUserSpec(), "period 1 delay -0.25"), 4),
               {{0, 1}, {0.25, 1}, {0.251, -1}, {0.75, -1}}, "negative delay");
  // Not off until the delay, delay 0: from low straight into a rise.
  expectPoints(corners(*parsed(PulsePwlUserSpec(), "period 1 off_until_delay 0"), 3),
               {{0, -1}, {0.001, 1}, {0.5, 1}}, "no delay");
  // Partially through the rise at time zero.
  expectPoints(corners(*parsed(PulsePwlUserSpec(), "period 1 rise 0.5 fall 0.25 width 0.125 delay 0.75 "
                                                   "off_until_delay 0"),
                       3),
               {{0, 0.0}, {0.25, 1}, {0.375, 1}}, "mid-rise");
  // The partial first cycle is not counted: it comes before two full cycles.
  const Points shifted = corners(*parsed(PulsePwlUserSpec(), "period 1 delay 0.25 off_until_delay 0 cycles 2"));
  // The low stretch up to 0.25 is the partial cycle. Two full periods follow and end at 0.25 + 2 =
  // 2.25, where the closing point repeats the last low one.
  expectPoints(shifted,
               {{0, -1}, {0.25, -1}, {0.251, 1}, {0.75, 1}, {0.751, -1}, {1.25, -1},
                {1.251, 1}, {1.75, 1}, {1.751, -1}, {2.25, -1}, {2.25, -1}},
               "shifted, two cycles");
}

TEST(PulseSpec, RestartAndMarkReplayTheSamePoints) {
  auto spec = parsed(PulsePwlUserSpec(), "period 1 delay 0.4 off_until_delay 0 cycles 3");
  const Points first = corners(*spec);
  EXPECT_EQ(corners(*spec), first);
  // The calls of corners above have run the train to its end, so it must be started again before a
  // position in the middle can be marked.
  spec->start(0.0);
  double t = 0, v = 0;
  for (int k = 0; k < 3; ++k)
    spec->nextPoint(&t, &v);
  spec->mark();
  Points a, b;
  for (int k = 0; k < 4 && spec->nextPoint(&t, &v) == 0; ++k)
    a.emplace_back(t, v);
  spec->restore();
  for (int k = 0; k < 4 && spec->nextPoint(&t, &v) == 0; ++k)
    b.emplace_back(t, v);
  // Exact equality is right here: a restored state repeats the same arithmetic, so even the
  // rounding must agree.
  EXPECT_EQ(a, b);
}

// The train begins at v1 with a full rise of 0.001 to v2; the 3 given for v0 appears in none of
// the points.
TEST(Pulse2Spec, FirstLevelIsTheBaseAndSecondThePulse) {
  expectPoints(corners(*parsed(Pulse2PwlUserSpec(), "v1 0 v2 5 period 1 v0 3"), 5),
               {{0, 0}, {0.001, 5}, {0.5, 5}, {0.501, 0}, {1.0, 0}}, "PUL");
}

// The default v1 is 1 and v2 is -1, so the wave starts at 1 and first runs down. With zero width
// each turning point comes twice at the same time.
TEST(TriangleSpec, DefaultsAndChecks) {
  auto spec = parsed(TrianglePwlUserSpec(), "");
  auto& tri = static_cast<TrianglePwlUserSpec&>(*spec);
  EXPECT_DOUBLE_EQ(tri.period, 1e-3);
  EXPECT_DOUBLE_EQ(tri.rise, 0.5e-3);
  EXPECT_DOUBLE_EQ(tri.fall, 0.5e-3);
  expectPoints(corners(*spec, 6), {{0, 1}, {0.5e-3, -1}, {0.5e-3, -1}, {1e-3, 1}, {1e-3, 1}, {1.5e-3, -1}},
               "triangle");
  // The rise takes 0.25 and the fall 0.75. At time 1 the end of the fall, the empty low part and
  // the return to idle coincide, hence three equal points.
  auto skewed = parsed(TrianglePwlUserSpec(), "dratio 0.25 freq 1 cycles 1");
  expectPoints(corners(*skewed), {{0, 1}, {0.25, -1}, {0.25, -1}, {1, 1}, {1, 1}, {1, 1}}, "one skewed cycle");

  struct Case {
    const char* text;
    const char* message;
  };
  // Both ends of the dratio range are tested because the limits themselves are refused.
  const Case errors[] = {{"dratio 1.0", "DRATIO must be >0 and <1.0"},
                         {"dratio 0", "DRATIO must be >0 and <1.0"},
                         {"freq 0", "FREQ must be >0"},
                         {"cycles 0", "CYCLES must be >0"}};
  for (const Case& c : errors) {
    TrianglePwlUserSpec t;
    YString error;
    EXPECT_EQ(t.parse(c.text, error), 3) << c.text;
    EXPECT_STREQ(error.c_str(), c.message) << c.text;
  }
}

// Lookup ignores case, yet the name given back is the registered lower-case one. The size check
// makes this test fail when a kind is added without being listed here.
TEST(PwlUserSpecRegistry, HoldsTheFiveKindsByLowerCaseName) {
  const PwlUserSpecList& registry = pwlUserSpecPrototypes();
  for (const char* name : {"sin", "pulse", "tri", "pul", "wav"})
    EXPECT_NE(pwlFindUserSpec(registry, YString(name)), nullptr) << name;
  EXPECT_EQ(registry.size(), 5u);
  // An ASSERT, since the next line uses the pointer.
  ASSERT_NE(pwlFindUserSpec(registry, "PuLsE"), nullptr);
  EXPECT_STREQ(pwlFindUserSpec(registry, "PuLsE")->name().c_str(), "pulse");
  EXPECT_EQ(pwlFindUserSpec(registry, "square"), nullptr);
}

} // namespace
