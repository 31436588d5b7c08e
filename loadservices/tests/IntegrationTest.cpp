// Integration of charge states: companion currents against closed forms for
// the trapezoidal and Gear methods in the three state precisions, inverse
// integration and its error codes.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/SimErrorCode.h"
#include "loadservices/Integration.h"
#include "loadservices/StateSlots.h"
#include "loadservices/tests/EngineTestCircuit.h"

namespace {

// A charge starts at this slot and its current follows directly after it, kStateSlots<State> slots
// further on.
constexpr int kSlot = 4; // even, so every precision's value starts on an even slot

// The index k selects the state vector: 0 is the present time point, 1 and up are the earlier
// ones.
template <class State>
void setCharge(Circuit* c, int k, State q) {
  writeState<State>(c->states[k], kSlot, q);
}
// The offset depends on the precision, so a charge and its current must be accessed with the same
// State type.
template <class State>
void setCurrent(Circuit* c, int k, State i) {
  writeState<State>(c->states[k], kSlot + kStateSlots<State>, i);
}
template <class State>
State charge(Circuit* c, int k) {
  return readState<State>(c->states[k], kSlot);
}
template <class State>
State current(Circuit* c, int k) {
  return readState<State>(c->states[k], kSlot + kStateSlots<State>);
}

// Writes only the leading coefficients; those beyond the list keep their earlier values, so a test
// must pass every one its order reads.
void setCoefficients(Circuit* c, std::initializer_list<Real80> ag) {
  int k = 0;
  for (Real80 a : ag)
    c->integCoeffs[k++] = a;
}

// Constant-step Gear (backward differentiation) coefficients times the step:
// i0 = (1/h) * sum alpha[k] q_k.
constexpr Real80 kGearAlpha[7][7] = {
    {},
    {1, -1},
    {3.0L / 2, -2, 1.0L / 2},
    {11.0L / 6, -3, 3.0L / 2, -1.0L / 3},
    {25.0L / 12, -4, 3, -4.0L / 3, 1.0L / 4},
    {137.0L / 60, -5, 5, -10.0L / 3, 5.0L / 4, -1.0L / 5},
    {147.0L / 60, -6, 15.0L / 2, -20.0L / 3, 15.0L / 4, -6.0L / 5, 1.0L / 6},
};

// What an integrator of a rule gives for q0: the current it returns, the one
// it writes, and h.
template <class State>
struct RuleOutcome {
  // The history term h is the part of the current that does not depend on the present charge: i0 =
  // ag0 * q0 + h.
  State current, written, history;
};
// The circuit's method, order and coefficients must be set before the call. The charge q0 goes in
// as an argument, so the present charge slot need not be filled.
template <class State, IntegrationRule Rule>
RuleOutcome<State> integrateByRule(Circuit* c, State q0) {
  const StateIntegrator<State, Rule> integrator(c);
  const State returned = integrator.integrateCurrent(kSlot, q0);
  // Read back from the state vector, to show that the integrator stores the same value it returns.
  const State written = current<State>(c, 0);
  return {returned, written, integrator.integrate(kSlot, q0)};
}

template <class State>
class IntegrationTest : public ::testing::Test {
protected:
  EngineTestCircuit circuit;
  // The history pointer may be null when only the current is wanted, as some tests below do.
  static int integrate(Circuit* c, State* history) { return integrateState<State>(c, kSlot, history); }
  static int inverse(Circuit* c) { return inverseIntegrateState<State>(c, kSlot); }
  // Gear results rest on 80-bit coefficients, so binary128 states gain nothing there.
  static double gearTolerance() { return sizeof(State) == sizeof(double) ? 1e-13 : 1e-16; }
};

using StateTypes = ::testing::Types<double, Real80, Quad>;
// Every TYPED_TEST runs once for each of the three types, so its expected values must hold in the
// least precise of them.
TYPED_TEST_SUITE(IntegrationTest, StateTypes);

TYPED_TEST(IntegrationTest, TrapezoidalOrderOneGivesTheChargeDifferenceOverTheStep) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  c->integMethod = 1;
  c->integOrder = 1;
  // The current is 1e9 * 2e-12 - 1e9 * 1e-12 = 1e-3. The history term takes only the earlier
  // charge, -1e9 * 1e-12 = -1e-3.
  setCoefficients(c, {1e9L, -1e9L});
  setCharge<S>(c, 1, S(1e-12));
  setCharge<S>(c, 0, S(2e-12));
  S history = 0;
  EXPECT_EQ(this->integrate(c, &history), OK);
  EXPECT_NEAR(double(history), -1e-3, 1e-18);
  EXPECT_NEAR(double(current<S>(c, 0)), 1e-3, 1e-18);
}

TYPED_TEST(IntegrationTest, TrapezoidalOrderTwoSubtractsThePreviousCurrent) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  const double dt = 0x1p-20;
  c->integMethod = 1;
  c->integOrder = 2;
  // At this order the second coefficient weights the previous current, not a charge. The result is
  // 2^21 * 0.25 - 3 = 524285.
  setCoefficients(c, {2 / Real80(dt), 1});
  setCharge<S>(c, 1, S(0.75));
  setCurrent<S>(c, 1, S(3.0));
  setCharge<S>(c, 0, S(1.0));
  EXPECT_EQ(this->integrate(c, nullptr), OK);
  // Power-of-two step and dyadic values: exact in every precision.
  EXPECT_EQ(double(current<S>(c, 0)), 2 * (1.0 - 0.75) / dt - 3.0);
}

TYPED_TEST(IntegrationTest, GearOfOrderKDifferentiatesPolynomialsOfDegreeKExactly) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  const Real80 h = 1.0L / 64;
  c->integMethod = 2;
  for (int order = 1; order <= 6; ++order) {
    SCOPED_TRACE(order);
    c->integOrder = order;
    // The table holds coefficients times the step, so they are divided by h here. At order 1 the
    // charges are 1 and 1 - h / 2, and their difference over h is 1/2.
    for (int k = 0; k <= order; ++k)
      c->integCoeffs[k] = kGearAlpha[order][k] / h;
    // q(t) = sum_m t^m / (m + 1) at t_k = -k h; q'(0) = 1/2.
    for (int k = 0; k <= order; ++k) {
      // Power starts at 1 and is multiplied by t after each term, so at k = 0, where t is 0, only
      // the constant term remains and q is 1.
      Real80 q = 0, t = -k * h, power = 1;
      for (int m = 0; m <= order; ++m, power *= t)
        q += power / (m + 1);
      setCharge<S>(c, k, S(q));
    }
    S history = 0;
    EXPECT_EQ(this->integrate(c, &history), OK);
    EXPECT_NEAR(double(current<S>(c, 0)), 0.5, this->gearTolerance());
    // The history term and the coefficient of the present charge must add up to the same
    // derivative as the stored current.
    EXPECT_NEAR(double(history + S(c->integCoeffs[0]) * charge<S>(c, 0)), 0.5, this->gearTolerance());
  }
}

TYPED_TEST(IntegrationTest, InverseIntegrationRecoversTheCharge) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  const Real80 h = 1e-6L;
  struct Case {
    int method, order;
  };
  // Every supported pair of method and order: trapezoidal 1 and 2, Gear 1 to 6.
  const Case cases[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "method " << cs.method << " order " << cs.order);
    c->integMethod = cs.method;
    c->integOrder = cs.order;
    // Trapezoidal order 1 uses 1/h and -1/h on the two charges; order 2 uses 2/h on the charge
    // difference and 1 on the previous current.
    if (cs.method == 1)
      setCoefficients(c, {cs.order == 1 ? 1 / h : 2 / h, cs.order == 1 ? -1 / h : 1});
    else
      for (int k = 0; k <= cs.order; ++k)
        c->integCoeffs[k] = kGearAlpha[cs.order][k] / h;
    // Each earlier point gets its own charge and current, so reading the wrong one changes the
    // result. All six are filled, though lower orders use fewer.
    for (int k = 1; k <= 6; ++k) {
      setCharge<S>(c, k, S(1e-12 * (1 + 0.1 * k)));
      setCurrent<S>(c, k, S(1e-6 * k));
    }
    const S q0 = S(0.7e-12);
    setCharge<S>(c, 0, q0);
    ASSERT_EQ(this->integrate(c, nullptr), OK);
    // Clearing the charge makes sure that the inverse computes it from the stored current and the
    // earlier states, not that it merely finds it in place.
    setCharge<S>(c, 0, S(0));
    EXPECT_EQ(this->inverse(c), OK);
    // binary128 inverts with ag0 and ag1 rounded to double.
    EXPECT_NEAR(double(charge<S>(c, 0)), double(q0), 1e-12 * 1e-14);
  }
}

TYPED_TEST(IntegrationTest, InverseIntegrationRefusesUnsupportedOrdersAndMethods) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  setCoefficients(c, {1, -1, 0, 0, 0, 0, 0});
  // An arbitrary value that must still be there after each refused call.
  setCharge<S>(c, 0, S(5));
  struct Case {
    int method, order, code;
  };
  // A known method with an order outside its range gives E_ORDER. Methods 0 and 3 give E_METHOD,
  // although their orders would suit another method.
  const Case cases[] = {{1, 3, E_ORDER}, {1, 0, E_ORDER}, {2, 0, E_ORDER}, {2, 7, E_ORDER}, {3, 1, E_METHOD},
                        {0, 2, E_METHOD}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "method " << cs.method << " order " << cs.order);
    c->integMethod = cs.method;
    c->integOrder = cs.order;
    EXPECT_EQ(this->inverse(c), cs.code);
    EXPECT_EQ(double(charge<S>(c, 0)), 5.0);
  }
}

// Orders outside 0 to 6 are refused in every build, the current untouched.
TYPED_TEST(IntegrationTest, ForwardIntegrationRefusesOrdersBeyondTheHistory) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  c->integMethod = 2;
  setCurrent<S>(c, 0, S(5));
  // One below the range, the first order past it, and one far beyond.
  for (int order : {-1, 7, 1000}) {
    SCOPED_TRACE(order);
    c->integOrder = order;
    // A refused call must leave the caller's history alone as well, so it starts from a
    // recognisable value.
    S history = S(3);
    EXPECT_EQ(this->integrate(c, &history), E_ORDER);
    EXPECT_EQ(double(current<S>(c, 0)), 5.0);
    EXPECT_EQ(double(history), 3.0);
  }
}

// The batch's loops use the compiled-in rules in place of the circuit's and
// must keep every bit: the same current, written and returned, and the same h.
TYPED_TEST(IntegrationTest, CompiledInRulesKeepTheBitsOfTheCircuitsRule) {
  using S = TypeParam;
  Circuit* c = this->circuit;
  // The rule is a template argument, so each case carries a pointer to its own instantiation. At
  // first order, trapezoidal and Gear both weight just two charges, so one rule serves both
  // methods.
  struct Case {
    const char* what;
    int method, order;
    RuleOutcome<S> (*compiledIn)(Circuit*, S);
  } cases[] = {
      {"first order, trapezoidal", 1, 1, integrateByRule<S, IntegrationRule::FirstOrder>},
      {"first order, Gear", 2, 1, integrateByRule<S, IntegrationRule::FirstOrder>},
      {"second-order trapezoidal", 1, 2, integrateByRule<S, IntegrationRule::Trapezoidal2>},
      {"either, first order, trapezoidal", 1, 1, integrateByRule<S, IntegrationRule::FirstOrderOrTrapezoidal2>},
      {"either, first order, Gear", 2, 1, integrateByRule<S, IntegrationRule::FirstOrderOrTrapezoidal2>},
      {"either, second-order trapezoidal", 1, 2, integrateByRule<S, IntegrationRule::FirstOrderOrTrapezoidal2>},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->integMethod = k.method;
    c->integOrder = k.order;
    // Values whose products and sums round in every precision.
    setCoefficients(c, {Real80(2) / 3e-9L, Real80(-1) / 7});
    setCharge<S>(c, 1, S(1.1e-12) / S(3));
    setCurrent<S>(c, 1, S(2.3e-3) / S(7));
    const S q0 = S(1.3e-12) / S(9);
    // The reference result comes from the rule that follows the circuit's own method and order.
    const RuleOutcome<S> expected = integrateByRule<S, IntegrationRule::OfCircuit>(c, q0);
    // The reference run has just stored its current in this slot. Without clearing it, a
    // compiled-in rule that wrote nothing would still appear to match.
    setCurrent<S>(c, 0, S(0));
    const RuleOutcome<S> got = k.compiledIn(c, q0);
    EXPECT_TRUE(got.current == expected.current) << double(got.current) << " " << double(expected.current);
    EXPECT_TRUE(got.written == expected.current);
    EXPECT_TRUE(got.history == expected.history) << double(got.history) << " " << double(expected.history);
  }
}

// A load takes the held rule only where it gives the circuit's own.
TEST(IntegrationRuleTest, EitherRuleCoversFirstOrderAndSecondOrderTrapezoidalOnly) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  // Gear from order 2 up is not covered, and neither is trapezoidal with an order other than 1 or
  // 2; the loads may not use the combined rule there.
  const struct {
    int method, order;
    bool covered;
  } cases[] = {{1, 1, true}, {2, 1, true}, {1, 2, true}, {2, 2, false}, {2, 3, false}, {1, 0, false}, {1, 7, false}};
  for (const auto& k : cases) {
    c->integMethod = k.method;
    c->integOrder = k.order;
    EXPECT_EQ(firstOrderOrTrapezoidal2(c), k.covered) << "method " << k.method << " order " << k.order;
  }
}

TEST(IntegrationQuadTest, BinaryOneTwentyEightKeepsBitsBeyondTheExtendedType) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  c->integMethod = 1;
  c->integOrder = 1;
  setCoefficients(c, {0x1p30L, -0x1p30L});
  setCharge<Quad>(c, 1, Quad(1));
  // This sum needs 101 significant bits: more than the 64 of the extended type, within the 113 of
  // binary128. In extended precision it would round to 1 and the current would be 0.
  setCharge<Quad>(c, 0, Quad(1) + 0x1p-100Q);
  EXPECT_EQ(devif_IntegrateQuad(c, kSlot, nullptr), OK);
  // Scaling the difference 2^-100 by 2^30 gives 2^-70, exact because both factors are powers of
  // two.
  EXPECT_TRUE(current<Quad>(c, 0) == 0x1p-70Q);
}

TEST(IntegrationHostServiceTest, ResetOrderRequestsFirstOrder) {
  EngineTestCircuit circuit;
  circuit->integOrder = 2;
  devif_ResetOrder(circuit);
  // The call is checked for the request flag it leaves; the test makes no statement about
  // integOrder itself.
  EXPECT_TRUE(circuit->resetOrderRequested);
}

TEST(IntegrationHostServiceTest, DoubleStatesUseTheDoubleSlotLayout) {
  EngineTestCircuit circuit;
  Circuit* c = circuit;
  c->integMethod = 1;
  c->integOrder = 1;
  setCoefficients(c, {2, -2});
  // A double takes one slot, so the charge is in slot 3 and its current in slot 4. An odd start is
  // fine in this layout.
  c->states[1][3] = 1.0;
  c->states[0][3] = 4.0;
  double history = 0;
  EXPECT_EQ(devif_Integrate(c, 3, &history), OK);
  // 2 * 4 - 2 * 1 = 6, with -2 * 1 = -2 as the history term. The inverse then gives (6 + 2) / 2 =
  // 4.
  EXPECT_EQ(c->states[0][4], 6.0);
  EXPECT_EQ(history, -2.0);
  c->states[0][3] = 0;
  EXPECT_EQ(devif_InverseIntegrate(c, 3), OK);
  EXPECT_EQ(c->states[0][3], 4.0);
}

} // namespace
