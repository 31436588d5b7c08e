// Local truncation error: divided-difference coefficients against closed
// forms, estimates on polynomial charge histories in three precisions, and
// the choice of the worst state over devices, state lists and capacitors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/OptionBlock.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/SPICEdev.h"
#include "loadservices/StateSlots.h"
#include "loadservices/Truncation.h"
#include "loadservices/tests/EngineTestCircuit.h"

namespace {

// Unequal steps, most recent first.
constexpr double kSteps[7] = {0.5, 1.25, 0.75, 1.0, 0.625, 1.5, 0.875};

// The tests fill the circuit's state vectors with charge histories whose divided difference of one
// order above the integration order is known, then compare the estimates with it. The capacitor
// routines judge one state, while the device routines walk models, instances and charge offsets.
// They all report through a TruncData, which keeps the state with the largest ratio of error to
// tolerance, so successive calls on one TruncData compete with each other. Order, steps and
// history must be set before a call.
void setSteps(Circuit* c, int order) {
  c->integOrder = order;
  for (int k = 0; k < 7; ++k)
    c->previousSteps[k] = kSteps[k];
}

// Time of point k: 0 for the present point, earlier points negative.
Quad pointTime(int k) {
  // For k = 2 this is -(0.5 + 1.25) = -1.75. The steps are short binary fractions, so the times
  // are exact.
  Quad t = 0;
  for (int i = 0; i < k; ++i)
    t -= kSteps[i];
  return t;
}

// A polynomial of degree `degree` with leading coefficient `leading` and
// lower coefficients 1; its divided difference of that order is `leading`.
Quad polynomial(Quad t, int degree, Quad leading) {
  // Evaluated from the leading coefficient inwards: degree 2 with leading 3 gives (3t + 1)t + 1 =
  // 3t^2 + t + 1. It is done in Quad, so a narrower state type is rounded only when it is stored.
  Quad value = leading;
  for (int m = degree - 1; m >= 0; --m)
    value = value * t + 1;
  return value;
}

// A difference of order + 1 needs order + 2 points, hence k runs to order + 1. At order 6 that is
// eight points, whose times use up all seven steps.
template <class State>
void fillHistory(Circuit* c, std::int32_t t, int order, Quad leading) {
  for (int k = 0; k <= order + 1; ++k)
    writeState<State>(c->states[k], t, static_cast<State>(polynomial(pointTime(k), order + 1, leading)));
}

// Chooses the routine for the state type at compile time. The size is asked first, so a Real80 no
// wider than a double would go through the double routine.
template <class State>
void capTrunc(Circuit* c, std::int32_t t, double tol, TruncData* data, const char* name) {
  if constexpr (sizeof(State) == sizeof(double))
    CKTcapTruncState(c, t, tol, data, name);
  else if constexpr (std::is_same_v<State, Real80>)
    CKTcapTruncStateExt(c, t, tol, data, name);
  else
    CKTcapTruncStateQuad(c, t, tol, data, name);
}

template <class State>
class TruncationPrecisionTest : public ::testing::Test {
protected:
  EngineTestCircuit circuit;
  // Relative accuracy of the divided difference; binary128 is reported through a double.
  static double tolerance() {
    // The limits follow the digits of each type, with room for cancellation between large terms.
    // The last one is about two units of a double, the type in which the error is reported.
    if constexpr (sizeof(State) == sizeof(double))
      return 1e-9;
    else if constexpr (std::is_same_v<State, Real80>)
      return 1e-12;
    else
      return 4e-16;
  }
};

using StateTypes = ::testing::Types<double, Real80, Quad>;
// Each typed test below runs once per state type.
TYPED_TEST_SUITE(TruncationPrecisionTest, StateTypes);

TYPED_TEST(TruncationPrecisionTest, ConstantStepOrderOneCoefficientsAreTheSecondDividedDifference) {
  // The fixture is a template, so its members are found only through this->.
  Circuit* c = this->circuit;
  const double h = 0.25;
  c->integOrder = 1;
  c->previousSteps[0] = c->previousSteps[1] = h;
  fillHistory<TypeParam>(c, 0, 1, 2);
  TruncData data;
  capTrunc<TypeParam>(c, 0, 1.0, &data, "C1");
  // For h = 0.25 these are 8, -16 and 8. They sum to zero, as they must for a constant charge to
  // give no error.
  const double expected[] = {1 / (2 * h * h), -1 / (h * h), 1 / (2 * h * h)};
  for (int k = 0; k < 3; ++k) {
    // Each precision has its own coefficient array in TruncData, so the check reads the one its
    // routine filled.
    double coefficient;
    if constexpr (sizeof(TypeParam) == sizeof(double))
      coefficient = data.coeffs[k];
    else if constexpr (std::is_same_v<TypeParam, Real80>)
      coefficient = static_cast<double>(data.coeffsExt[k]);
    else
      coefficient = static_cast<double>(data.coeffsQuad[k]);
    EXPECT_DOUBLE_EQ(coefficient, expected[k]) << k;
  }
}

TYPED_TEST(TruncationPrecisionTest, EstimateIsTheLeadingCoefficientOfAPolynomialHistory) {
  Circuit* c = this->circuit;
  for (int order = 1; order <= 6; ++order) {
    SCOPED_TRACE(order);
    setSteps(c, order);
    fillHistory<TypeParam>(c, 2, order, Quad(0.375));
    // A new TruncData for each order, because the result of the order before would otherwise
    // compete with this one.
    TruncData data;
    capTrunc<TypeParam>(c, 2, 1.0, &data, "C1");
    ASSERT_EQ(data.worstState, 2);
    EXPECT_STREQ(data.worstName, "C1");
    EXPECT_NEAR(data.worstError, 0.375, 0.375 * this->tolerance());
    // The given tolerance is passed through unchanged when the state becomes the worst.
    EXPECT_EQ(data.worstTol, 1.0);
  }
}

// An order past the largest the arrays hold is estimated as order 6, in every
// build, instead of reading past the coefficient arrays and state vectors.
TYPED_TEST(TruncationPrecisionTest, OrderAboveSixIsEstimatedAtSix) {
  Circuit* c = this->circuit;
  setSteps(c, 6);
  fillHistory<TypeParam>(c, 2, 6, Quad(0.375));
  for (int order : {7, 9, 1000}) {
    SCOPED_TRACE(order);
    // Only the order changes; steps and history remain those of order 6, so the same 0.375 is
    // expected each time.
    c->integOrder = order;
    TruncData data;
    capTrunc<TypeParam>(c, 2, 1.0, &data, "C1");
    ASSERT_EQ(data.worstState, 2);
    EXPECT_NEAR(data.worstError, 0.375, 0.375 * this->tolerance());
  }
}

TYPED_TEST(TruncationPrecisionTest, PolynomialsOfTheOrderItselfGiveNoError) {
  Circuit* c = this->circuit;
  setSteps(c, 2);
  // Degree 2 under order 2: the third divided difference vanishes.
  for (int k = 0; k <= 3; ++k)
    writeState<TypeParam>(c->states[k], 0, static_cast<TypeParam>(polynomial(pointTime(k), 2, 1)));
  TruncData data;
  capTrunc<TypeParam>(c, 0, 1.0, &data, "C1");
  // The bound is absolute, since a relative one around zero would leave no room for rounding.
  EXPECT_NEAR(data.worstError, 0.0, 1e-12);
}

TEST(TruncationRoundoffTest, NoiseBoundFollowsThePrecision) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  c->integOrder = 1;
  c->previousSteps[0] = c->previousSteps[1] = 1.0;
  // Second difference of 4, 1, 0 is 1; coefficients 1/2, -1, 1/2.
  const double charges[] = {4.0, 1.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    // The same history is stored once per precision, at offsets far enough apart that the wider
    // values do not overlap.
    writeState<double>(c->states[k], 0, charges[k]);
    writeState<Real80>(c->states[k], 4, charges[k]);
    writeState<Quad>(c->states[k], 10, charges[k]);
  }
  // The bound adds the sizes of the terms without their signs: 2 + 1 + 0 = 3, while the difference
  // itself is 2 - 1 + 0 = 1.
  const double weighted = 0.5 * 4.0 + 1.0 * 1.0;
  TruncData d1, d2, d3;
  CKTcapTruncState(c, 0, 1.0, &d1, "C");
  CKTcapTruncStateExt(c, 4, 1.0, &d2, "C");
  CKTcapTruncStateQuad(c, 10, 1.0, &d3, "C");
  EXPECT_EQ(d1.worstError, 1.0);
  EXPECT_EQ(d2.worstError, 1.0);
  EXPECT_EQ(d3.worstError, 1.0);
  // The sum is multiplied by the relative spacing of the type, 2^-52 for a double and 2^-63 for
  // the 80-bit format. For Quad the bound is given as 0.
  EXPECT_DOUBLE_EQ(d1.worstRoundoff, weighted * 0x1p-52);
  EXPECT_DOUBLE_EQ(d2.worstRoundoff, weighted * 0x1p-63);
  EXPECT_EQ(d3.worstRoundoff, 0.0);
}

// A device with three charge states at offsets 0, 3 and 6 (double layout);
// the last one is a flux.
constexpr std::int32_t kOffsets[] = {0, 3, 6};
// The same three states with twice the distance, since the wider values take up more double slots.
constexpr std::int32_t kOffsetsWide[] = {0, 6, 12};
// Kind 0 takes its smallest reference from "chgtol" and kind 1 from "fluxtol", so the two can be
// switched off separately.
constexpr std::int32_t kKinds[] = {0, 0, 1};

class TruncationDeviceTest : public ::testing::Test {
protected:
  TruncationDeviceTest() {
    device.name = "QCAP";
    device.numChargeStates = 3;
    device.chargeStateOffsets = kOffsets;
    device.chargeStateOffsetsExt = kOffsetsWide;
    device.chargeStateKinds = kKinds;
    // A device is added at the end of the table, so its type is the last index; -1 records that
    // adding failed.
    type = circuit.ownTable().addDevice(&device) == 0 ? circuit.ownTable().deviceCount() - 1 : -1;
    c->integOrder = 1;
    c->previousSteps[0] = c->previousSteps[1] = 1.0;
    // The floors are tiny beside most charges used here, so a tolerance is mostly reltol times the
    // largest charge. The zero for "truncPointTol" keeps the running peak out of it.
    circuit.options().reltol = 1e-3;
    circuit.options().chgtol = 1e-14;
    circuit.options().fluxtol = 1e-11;
    circuit.options().truncPointTol = 0;
  }
  // Instances go before their models, and both go while the circuit still exists.
  ~TruncationDeviceTest() override {
    for (DEVinstance* i : instances)
      DEVinstance::destroy(i);
    for (DEVmodel* m : models)
      DEVmodel::destroy(m);
  }

  // Chains the model behind the last one, so models.front() is always the head to pass to a device
  // routine.
  DEVmodel* addModel(const char* name) {
    DEVmodel* model = DEVmodel::create(c, type, name, sizeof(DEVmodel));
    if (!models.empty())
      models.back()->next = model;
    models.push_back(model);
    return model;
  }
  DEVinstance* addInstance(DEVmodel* model, const char* name, int firstState) {
    DEVinstance* instance = DEVinstance::create(c, model, name, sizeof(DEVinstance));
    instance->firstState = firstState;
    // Walks to the end of the list, so instances are visited in the order they were added. The
    // test of equal ratios depends on that.
    DEVinstance** link = &model->instances;
    while (*link)
      link = &(*link)->next;
    *link = instance;
    instances.push_back(instance);
    return instance;
  }
  // Charges 4, 1, bend (times scale) at state t: reference 4 * scale and a
  // second difference of (1 + bend / 2) * scale.
  void setHistory(std::int32_t t, double scale, double bend = 0.0) {
    // At unit steps and order 1 the weights are 1/2, -1 and 1/2: 2 - 1 + bend / 2.
    const double charges[] = {4.0, 1.0, bend};
    for (int k = 0; k < 3; ++k)
      c->states[k][t] = charges[k] * scale;
  }

  EngineTestCircuit circuit{128};
  // Must follow the circuit, from which it is initialized.
  Circuit* c = circuit;
  SPICEdev device;
  int type = -1;
  std::vector<DEVmodel*> models;
  std::vector<DEVinstance*> instances;
};

TEST_F(TruncationDeviceTest, WorstStateIsTheLargestErrorOverItsTolerance) {
  ASSERT_GE(type, 0);
  DEVmodel* model = addModel("m1");
  addInstance(model, "Q1", 0);
  addInstance(model, "Q2", 10);
  setHistory(0, 1.0);
  setHistory(13, 3.0); // Q2 state 1, 3 times the error at 3 times the reference: same ratio
  setHistory(16, 1e6, 8.0); // Q2 flux state: five times the ratio
  // The ratios are 1 / 0.004 = 250 for state 0, 3 / 0.012 = 250 for state 13 and 5e6 / 4000 = 1250
  // for state 16.
  TruncData data;
  EXPECT_EQ(devif_Trunc(models.front(), c, &data), 0);
  EXPECT_STREQ(data.worstName, "Q2");
  EXPECT_EQ(data.worstState, 16);
  EXPECT_DOUBLE_EQ(data.worstError, 5e6);
  EXPECT_DOUBLE_EQ(data.worstTol, 1e-3 * 4e6);
}

TEST_F(TruncationDeviceTest, EqualRatiosKeepTheStateVisitedFirst) {
  DEVmodel* model = addModel("m1");
  addInstance(model, "Q1", 0);
  addInstance(model, "Q2", 20);
  setHistory(0, 1.0);  // Q1 state 0
  setHistory(3, 2.0);  // Q1 state 1, visited before state 0
  setHistory(23, 2.0); // Q2 state 1: same ratio as Q1 state 1, visited later
  TruncData data;
  devif_Trunc(models.front(), c, &data);
  // All three ratios are 250, and a later state must exceed the recorded one to replace it. Within
  // an instance the last offset is visited first, so state 3 comes before state 0.
  EXPECT_STREQ(data.worstName, "Q1");
  EXPECT_EQ(data.worstState, 3);
}

TEST_F(TruncationDeviceTest, SkippedStatesNeverBecomeTheWorst) {
  DEVmodel* model = addModel("m1");
  // An instance without states stands first in the list; it must be passed over without ending the
  // walk.
  addInstance(model, "QNOSTATE", -1);
  addInstance(model, "Q1", 30);
  setHistory(30, 1.0);
  setHistory(33, 5.0);
  // The flag is the second byte of the double slot two past the charge, set in the present point's
  // vector.
  reinterpret_cast<unsigned char*>(c->states[0] + 33 + 2)[1] = 1; // excluded
  circuit.options().chgtol = -1; // switches off state 0; the flux state still counts
  setHistory(36, 1e-3);
  TruncData data;
  devif_Trunc(models.front(), c, &data);
  EXPECT_EQ(data.worstState, 36);

  // With both floors negative no state takes part, and the new TruncData keeps its initial -1 and
  // null name.
  circuit.options().fluxtol = -1;
  TruncData none;
  devif_Trunc(models.front(), c, &none);
  EXPECT_EQ(none.worstState, -1);
  EXPECT_EQ(none.worstName, nullptr);
}

TEST_F(TruncationDeviceTest, ZeroDifferencesLeaveNoWorstState) {
  DEVmodel* model = addModel("m1");
  addInstance(model, "Q1", 0);
  // Equal charges give 1 - 2 + 1 = 0. A zero error is not recorded, even when nothing else has
  // been.
  for (int k = 0; k < 3; ++k)
    c->states[k][0] = 2.0;
  TruncData data;
  devif_Trunc(models.front(), c, &data);
  EXPECT_EQ(data.worstState, -1);
}

TEST_F(TruncationDeviceTest, WidePrecisionModesUseTheWideOffsetTables) {
  DEVmodel* model = addModel("m1");
  addInstance(model, "Q1", 40);
  // The fixture fills only the double and extended tables; the Quad routine needs its own.
  device.chargeStateOffsetsQuad = kOffsetsWide;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    c->precisionMode = mode;
    const int charges[] = {4, 1, 0};
    for (int k = 0; k < 3; ++k) {
      if (mode == 1)
        writeState<Real80>(c->states[k], 46, Real80(charges[k] * 7));
      else
        writeState<Quad>(c->states[k], 46, Quad(charges[k] * 7));
    }
    TruncData data;
    if (mode == 1)
      devif_TruncExt(models.front(), c, &data);
    else
      devif_TruncQuad(models.front(), c, &data);
    // The wide table puts the second state at 40 + 6 = 46, where the double table would look at
    // 43. The charges 28, 7 and 0 give the error 14 - 7 = 7.
    EXPECT_EQ(data.worstState, 46);
    EXPECT_DOUBLE_EQ(data.worstError, 7.0);
    EXPECT_DOUBLE_EQ(data.worstTol, 1e-3 * 28);
  }
}

TEST_F(TruncationDeviceTest, ListRoutinesTakeTheGivenTolerances) {
  DEVmodel* model = addModel("m1");
  DEVinstance* q1 = addInstance(model, "Q1", 50);
  setHistory(50, 1e-20);
  setHistory(53, 1e-20);
  const std::int32_t offsets[] = {0, 3};
  // These floors take the place of "chgtol", whose 1e-14 would be far above both charges.
  const double floors[] = {1e-21, 1.0};
  TruncData data;
  EXPECT_EQ(devif_TruncStates(c, q1, &data, offsets, 2, floors), 0);
  EXPECT_EQ(data.worstState, 50); // the floor 1 makes state 53's tolerance large
  // The floor is compared with the reference 4e-20 before reltol is applied. Applied afterwards,
  // 1e-21 would be the larger value and become the tolerance.
  EXPECT_DOUBLE_EQ(data.worstTol, 1e-3 * 4e-20);
}

TEST_F(TruncationDeviceTest, ListRoutineBoundsTheNoiseOfItsLastWorstState) {
  DEVmodel* model = addModel("m1");
  DEVinstance* q1 = addInstance(model, "Q1", 80);
  const std::int32_t both[] = {0, 3}, worstAlone[] = {0};
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE(order);
    c->integOrder = order;
    // The order + 2 points have order + 1 steps between them, so the loop includes k = order.
    for (int k = 0; k <= order; ++k)
      c->previousSteps[k] = 1.0 + 0.25 * k;
    // State 83, visited first, is recorded first; state 80 has twice its
    // error-to-tolerance ratio and ends as the worst.
    for (int k = 0; k < order + 2; ++k) {
      // The coefficients sum to zero, so with c0 as the first one the errors are 2 * c0 here and
      // c0 / 2 for state 83. Over the references 2 and 1, times reltol, the ratios are 1000 * c0
      // and 500 * c0.
      c->states[k][80] = k == 0 ? 2.0 : 0.0;
      c->states[k][83] = k == 0 ? 1.0 : 0.5;
    }
    TruncData data, alone;
    devif_TruncStates(c, q1, &data, both, 2, nullptr);
    devif_TruncStates(c, q1, &alone, worstAlone, 1, nullptr);
    EXPECT_EQ(data.worstState, 80);
    EXPECT_EQ(data.worstError, alone.worstError);
    EXPECT_GT(alone.worstRoundoff, 0.0);
    // The bound has to be that of state 80, not one left from state 83, which was recorded first
    // and then displaced.
    EXPECT_EQ(data.worstRoundoff, alone.worstRoundoff);
  }
}

TEST_F(TruncationDeviceTest, PointToleranceKeepsARunningPeak) {
  DEVmodel* model = addModel("m1");
  DEVinstance* q1 = addInstance(model, "Q1", 60);
  const std::int32_t offsets[] = {0};
  struct Case {
    double truncPointTol, q0, previousPeak, expectedPeak, expectedTol;
  };
  const Case cases[] = {
      // -1 uses "pointTol" (1e-3): reference max(4, 1) + 1e-3 * max(8, 4).
      {-1, 4.0, 8.0, 8.0, 1e-3 * (4.0 + 1e-3 * 8.0)},
      // A larger charge raises the peak.
      {0.5, 4.0, 2.0, 4.0, 1e-3 * (4.0 + 0.5 * 4.0)},
      // A charge beyond single precision enters clamped.
      {1.0, 1e39, 0.0, FLT_MAX, 1e-3 * (static_cast<double>(FLT_MAX) * 2)},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.truncPointTol);
    circuit.options().truncPointTol = cs.truncPointTol;
    circuit.options().pointTol = 1e-3;
    c->states[0][60] = cs.q0;
    c->states[1][60] = 1.0;
    c->states[2][60] = 0.0;
    // The peak travels with the history: it is read from the previous point, raised if the present
    // charge is larger, and stored in the present one. Clearing the present entry makes sure the
    // value read back was written by this call.
    setTruncationPeak<double>(c->states[1], 60, static_cast<float>(cs.previousPeak));
    setTruncationPeak<double>(c->states[0], 60, 0.0f);
    TruncData data;
    devif_TruncStates(c, q1, &data, offsets, 1, nullptr);
    // The peak is held in single precision, so the expected value is rounded the same way.
    EXPECT_EQ(truncationPeak<double>(c->states[0], 60), static_cast<float>(cs.expectedPeak));
    EXPECT_DOUBLE_EQ(data.worstTol, cs.expectedTol);
  }
  circuit.options().truncPointTol = 0;
  setTruncationPeak<double>(c->states[0], 60, 0.0f);
  TruncData plain;
  // The charge is still 1e39 here, yet with the option at 0 no peak is stored.
  devif_TruncStates(c, q1, &plain, offsets, 1, nullptr);
  EXPECT_EQ(truncationPeak<double>(c->states[0], 60), 0.0f);
}

TEST_F(TruncationDeviceTest, CapacitorWithTheSameRatioDoesNotDisplaceADevice) {
  DEVmodel* model = addModel("m1");
  addInstance(model, "Q1", 0);
  setHistory(0, 1.0);
  TruncData data;
  devif_Trunc(models.front(), c, &data);
  setHistory(70, 1.0);
  // The same error and tolerance as Q1 give an equal ratio, which is not enough to displace it.
  CKTcapTruncState(c, 70, data.worstTol, &data, "C1");
  EXPECT_STREQ(data.worstName, "Q1");
  // A zero tolerance leaves the record alone instead of counting as an infinite ratio.
  CKTcapTruncState(c, 70, 0.0, &data, "C2");
  EXPECT_STREQ(data.worstName, "Q1");
  // Half the tolerance doubles the ratio from 250 to 500, so now the capacitor takes over.
  CKTcapTruncState(c, 70, data.worstTol / 2, &data, "C3");
  EXPECT_STREQ(data.worstName, "C3");
}

} // namespace
