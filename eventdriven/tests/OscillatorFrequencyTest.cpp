// The controlled oscillator's frequency law, its phase advance over a step
// whose control moves across points, and the load weight its hook gives.
#include <gtest/gtest.h>

#include "codemodels/CodeModelDescriptor.h"
#include "eventdriven/models/OscillatorFrequency.h"
#include "platform/support/AutoFunc.h"

namespace oscillator_frequency {

TEST(OscillatorFrequency, PiecewiseLinearWithExtrapolatedEnds) {
  const double c[] = {0, 1}, f[] = {1e3, 2e3};
  struct Case {
    double u, f;
  } cases[] = {{0.5, 1.5e3}, {2, 3e3}, {-1, 0}, {0, 1e3}, {1, 2e3}, {-2, -1e3}};
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(oscFrequency(c, f, 2, k.u, 0.0), k.f) << k.u;
}

TEST(OscillatorFrequency, HeldToTheInverseOfTheSmallestEventStep) {
  const double c[] = {0, 1}, f[] = {0, 1e7};
  EXPECT_DOUBLE_EQ(oscFrequency(c, f, 2, 0.05, 1e-6), 5e5);
  EXPECT_DOUBLE_EQ(oscFrequency(c, f, 2, 0.5, 1e-6), 1e6);
}

TEST(OscillatorFrequency, SegmentNumbers) {
  const double c[] = {0, 1, 3};
  struct Case {
    double u;
    int k;
  } cases[] = {{-0.5, 0}, {0, 1}, {0.5, 1}, {1, 2}, {2.9, 2}, {3, 3}, {7, 3}};
  for (const Case& k : cases)
    EXPECT_EQ(oscSegment(c, 3, k.u), k.k) << k.u;
}

TEST(OscillatorFrequency, PhaseAdvanceIsTheMeanFrequencyOverTheControlPath) {
  const double c[] = {0, 1, 2}, f[] = {0, 1e3, 3e3};
  // Constant control: dt x F.
  EXPECT_DOUBLE_EQ(oscPhaseAdvance(c, f, 3, 0.5, 0.5, 1e-3, 0.0), 0.5);
  // Within one segment: the mean of the ends.
  EXPECT_DOUBLE_EQ(oscPhaseAdvance(c, f, 3, 0.2, 0.8, 1e-3, 0.0), 0.5);
  // 0.5 to 1.5 crosses the point at 1: halves of mean 750 and 1500 Hz.
  EXPECT_DOUBLE_EQ(oscPhaseAdvance(c, f, 3, 0.5, 1.5, 1e-3, 0.0), 1.125);
  EXPECT_DOUBLE_EQ(oscPhaseAdvance(c, f, 3, 1.5, 0.5, 1e-3, 0.0), 1.125);
  // From below the first point (where F < 0 counts as 0 at the end) to above the last.
  // -1 .. 0: F from -1000 (taken as 0 at the end) to 0; 0 .. 2: 500 and 2000 Hz
  // means; 2 .. 3: 3000 to 5000 Hz.
  const double expected = 1e-3 * ((0 + 0) * 1 + (0 + 1e3) * 1 + (1e3 + 3e3) * 1 + (5e3 + 3e3) * 1) / (2 * 4);
  EXPECT_DOUBLE_EQ(oscPhaseAdvance(c, f, 3, -1, 3, 1e-3, 0.0), expected);
}

TEST(OscillatorFrequency, HookGivesOnlyTheOscillatorItsWeight) {
  CML_SPICEdev oscillator, gate;
  oscillator.name = "D_OSC";
  gate.name = "d_and";
  executeAutoFunction("LoadXSpiceDevice", &oscillator);
  executeAutoFunction("LoadXSpiceDevice", &gate);
  EXPECT_EQ(oscillator.weight, 0.1);
  EXPECT_EQ(gate.weight, 0.0);
}

} // namespace oscillator_frequency
