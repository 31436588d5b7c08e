// PWLS playback: advancing through the points, the value between them from
// the three-point history, mark and restore, and the shortest interval.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "devices/pwls/PwlsCodes.h"
#include "devices/pwls/PwlsEvaluator.h"
#include "devices/pwls/PwlsWaveform.h"

namespace {

struct Waveform {
  explicit Waveform(const char* text) : w(YString(text), &pwlsDummyEvaluator(), pwlUserSpecPrototypes()) {
    YString error;
    EXPECT_EQ(w.parse(error), pwlsOk) << text << ": " << error.c_str();
    w.reset();
  }
  std::pair<double, double> advance() {
    double t = 0, v = 0;
    EXPECT_EQ(w.advance(&t, &v), 0);
    return {t, v};
  }
  double at(double t, int expectedCode = 0) {
    double v = -999;
    EXPECT_EQ(w.valueAt(t, &v), expectedCode) << t;
    return v;
  }
  PwlsWaveform w;
};

TEST(PwlsPlayback, APulseStartsWithItsPointAtTimeZero) {
  Waveform p("PULSE period 1 v0 0.25 END");
  EXPECT_EQ(p.advance(), std::make_pair(0.0, 0.25));
  EXPECT_EQ(p.advance(), std::make_pair(0.000375, 1.0));
  p.advance();
  // The history interval from 0 to 0 gives its newer point: the idle value.
  EXPECT_EQ(p.at(0.0), 0.25);
}

// A literal point written at time zero sets the value at time zero.
TEST(PwlsPlayback, ALiteralPointAtTimeZeroIsDelivered) {
  Waveform p("0 5 1m 5");
  EXPECT_EQ(p.advance(), std::make_pair(0.0, 5.0));
  p.advance();
  EXPECT_EQ(p.at(0.0), 5.0);
  EXPECT_EQ(p.at(0.5e-3), 5.0) << "no ramp from 0";
}

TEST(PwlsPlayback, AnEndedStreamHoldsItsLastValue) {
  Waveform p("TIME_SCALE_FACTOR 2 1 3");
  p.advance();
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(p.advance(), std::make_pair(2e100, 3.0));
  EXPECT_EQ(p.w.currentTime(), 1e100);
}

TEST(PwlsPlayback, ValueAtTheMiddlePointUsesTheOlderInterval) {
  Waveform p("PULSE period 1 v0 7 END");
  p.advance();
  // History: the zeroed points at 0, then the pulse's point (0, 7). Time 0
  // lies in the older interval, from 0 to 0, whose newer end is zeroed.
  EXPECT_EQ(p.at(0.0), 0.0);
  p.advance();
  EXPECT_EQ(p.at(0.0), 7.0);

  Waveform q("1 10 2 20 2 30 3 40");
  for (int k = 0; k < 3; ++k)
    p.advance(), q.advance();
  // The point (2, 30) is not after the current time 2 and is skipped.
  EXPECT_EQ(q.w.currentTime(), 3.0);
  EXPECT_EQ(q.at(1.5), 15.0);
  EXPECT_EQ(q.at(2.0), 20.0);
  EXPECT_EQ(q.at(2.5), 30.0);
}

TEST(PwlsPlayback, TimeAndValueScales) {
  Waveform p("TIME_SCALE_FACTOR 1u 1 0 5 10");
  EXPECT_EQ(p.advance(), std::make_pair(1e-6, 0.0));
  const auto second = p.advance();
  EXPECT_DOUBLE_EQ(second.first, 5e-6);
  EXPECT_EQ(second.second, 10.0);
  EXPECT_DOUBLE_EQ(p.at(3e-6), 5.0);

  Waveform s("VALUE_SCALE_FACTOR 2 sin freq 1 minpoints 5 END");
  s.advance();
  s.advance();
  // Between the points the exact sine is given, doubled.
  EXPECT_NEAR(s.at(0.1), 2 * std::sin(2 * M_PI * 0.1), 1e-12);
  Waveform d("VALUE_SCALE_FACTOR 2 0 0 1 1");
  d.advance();
  d.advance();
  EXPECT_DOUBLE_EQ(d.at(0.25), 0.5);
}

// Outside the history no value for t exists; the newest value holds instead
// of whatever the caller's variable held.
TEST(PwlsPlayback, OutsideTheHistoryTheNewestValueHolds) {
  Waveform p("VALUE_SCALE_FACTOR 3 1 1 2 2 3 3 4 4");
  for (int k = 0; k < 4; ++k)
    p.advance();
  EXPECT_EQ(p.at(0.5, 5), 12.0);
  EXPECT_EQ(p.at(9.0, 5), 12.0);
  Waveform fresh("1 1");
  EXPECT_EQ(fresh.at(0.5, 5), 0.0) << "nothing pulled yet";
}

TEST(PwlsPlayback, MarkAndRestoreReplayTheSamePoints) {
  Waveform p("0 0 REPEAT FOREVER PULSE period 1m cycles 1 END +0.5m 2 ENDREPEAT");
  for (int k = 0; k < 4; ++k)
    p.advance();
  p.w.mark();
  std::pair<double, double> first[3], second[3];
  for (auto& point : first)
    point = p.advance();
  p.w.restore();
  for (auto& point : second)
    point = p.advance();
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(first[k], second[k]) << k;
}

TEST(PwlsPlayback, MinimumIntervalBeforeTheStopTime) {
  struct Case {
    double stop;
    double expected;
  };
  for (const Case& c : {Case{3, 0.5}, Case{1.2, 1}, Case{0, DBL_MAX}}) {
    Waveform p("0 0 1 1 1.5 0 4 2");
    EXPECT_EQ(p.w.minimumInterval(c.stop), c.expected) << c.stop;
  }
  Waveform scaled("TIME_SCALE_FACTOR 1m 0 0 2 1 3 0");
  EXPECT_DOUBLE_EQ(scaled.w.minimumInterval(1), 1e-3);
}

} // namespace

namespace {

// A pulse train whose time zero lies far behind the present time would take
// trillions of pulls to catch up: the catch-up is bounded and ends the stream
// with its last value instead of hanging.
TEST(PwlsPlayback, CatchingUpIsBounded) {
  Waveform p("0 0 1000 1 PULSE period 1n END");
  p.advance();
  EXPECT_EQ(p.advance(), std::make_pair(1000.0, 1.0));
  EXPECT_EQ(p.advance(), std::make_pair(1e100, 1.0));
  Waveform dense("PULSE period 1f END");
  EXPECT_EQ(dense.w.minimumInterval(1.0), 5e-19) << "the scan stops early with the shortest interval seen";
}

} // namespace

// At a start time of 1e18 a 1 kHz sine's steps are lost in rounding, so its
// points all fall at one time; the sine ends there instead of being pulled
// millions of times per advance. Inside an endless repeat every pass still
// moves forward by the literal point's time.
TEST(PwlsPlayback, AWaveformThatCannotMoveForwardInTimeEnds) {
  Waveform p("1e18 2 sin freq 1k END");
  EXPECT_EQ(p.advance(), std::make_pair(1e18, 2.0));
  const auto [t, v] = p.advance();
  EXPECT_EQ(t, 1e100) << "ended";
  EXPECT_EQ(v, 2.0) << "holds the last delivered value";

  Waveform repeated("REPEAT FOREVER 1e18 2 sin freq 1k END ENDREPEAT");
  double last = -1;
  for (int k = 0; k < 20; ++k) {
    const double time = repeated.advance().first;
    EXPECT_GT(time, last) << k;
    last = time;
  }
}

// A triangle is a pulse of zero width, two points at each peak; those are
// not a stall, and all three cycles are delivered.
TEST(PwlsPlayback, ATriangleKeepsAllItsCycles) {
  Waveform p("TRI freq 1k cycles 3 END");
  double last = 0;
  for (int k = 0; k < 100; ++k) {
    const double t = p.advance().first;
    if (t >= 1e100)
      break;
    last = t;
  }
  EXPECT_DOUBLE_EQ(last, 3e-3);
}
