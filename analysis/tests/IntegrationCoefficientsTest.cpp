// Tests of the integration coefficients against the closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "analysis/transient/IntegrationCoefficients.h"

namespace {

struct CoefficientCircuit {
  CoefficientCircuit(int method, int order, double h) {
    Circuit* c = circuit;
    c->integMethod = method;
    c->integOrder = order;
    c->timeStep = h;
    for (double& step : c->previousSteps)
      step = h;
  }
  double coefficient(int k) const { return static_cast<double>(circuit.circuit()->integCoeffs[k]); }
  ScratchCircuit circuit;
};

} // namespace

// At equal steps the Gear formulas are the fixed-step backward-difference
// formulas: h x' = a0 x0 + a1 x1 + ... with the closed-form fractions.
TEST(IntegrationCoefficients, TrapezoidalAndFixedStepGear) {
  struct Case {
    int method, order;
    double expected[7]; // times h
  } cases[] = {
      {1, 1, {1.0, -1.0}},
      {2, 1, {1.0, -1.0}},
      {2, 2, {1.5, -2.0, 0.5}},
      {2, 3, {11.0 / 6, -3.0, 1.5, -1.0 / 3}},
      {2, 4, {25.0 / 12, -4.0, 3.0, -4.0 / 3, 0.25}},
      {2, 5, {137.0 / 60, -5.0, 5.0, -10.0 / 3, 1.25, -0.2}},
      {2, 6, {2.45, -6.0, 7.5, -20.0 / 3, 3.75, -1.2, 1.0 / 6}},
  };
  const double h = 1e-9;
  for (const Case& k : cases) {
    CoefficientCircuit c(k.method, k.order, h);
    ASSERT_EQ(CKTcomputeIntegCoeffs(c.circuit), OK);
    for (int i = 0; i < 7; ++i)
      EXPECT_NEAR(c.coefficient(i) * h, k.expected[i], 1e-12) << k.method << " " << k.order << " " << i;
  }
  CoefficientCircuit trap2(1, 2, h);
  ASSERT_EQ(CKTcomputeIntegCoeffs(trap2.circuit), OK);
  EXPECT_DOUBLE_EQ(trap2.coefficient(0), 2e9);
  EXPECT_EQ(trap2.coefficient(1), 1.0);
}

// The Gear coefficients of order n differentiate polynomials of degree n
// exactly: sum of coefficient k times (t_k)^j is the j-th power's derivative
// at the new point.
TEST(IntegrationCoefficients, GearFormulasDifferentiatePolynomialsOverUnequalSteps) {
  const double steps[6] = {1.0, 2.0, 1.5, 0.5, 3.0, 1.0};
  for (int order = 1; order <= 6; ++order) {
    ScratchCircuit circuit;
    circuit.circuit()->integMethod = 2;
    circuit.circuit()->integOrder = order;
    circuit.circuit()->timeStep = steps[0];
    for (int k = 0; k < 6; ++k)
      circuit.circuit()->previousSteps[k] = steps[k];
    ASSERT_EQ(CKTcomputeIntegCoeffs(circuit), OK);
    // Point k lies at -(steps[0] + ... + steps[k-1]) from the new point (k = 0).
    for (int power = 0; power <= order; ++power) {
      long double sum = 0;
      long double t = 0;
      for (int k = 0; k <= order; ++k) {
        if (k > 0)
          t -= steps[k - 1];
        sum += circuit.circuit()->integCoeffs[k] * std::pow(t, power);
      }
      const double derivative = power == 1 ? 1.0 : 0.0;
      EXPECT_NEAR(static_cast<double>(sum), derivative, 1e-12) << order << " " << power;
    }
    for (int k = order + 1; k < 7; ++k)
      EXPECT_EQ(circuit.circuit()->integCoeffs[k], 0) << order;
  }
}

TEST(IntegrationCoefficients, UnsupportedOrderAndMethodLeaveTheCoefficients) {
  struct Case {
    int method, order, code;
  } cases[] = {{1, 3, E_ORDER}, {2, 7, E_ORDER}, {2, 0, E_ORDER}, {3, 1, E_METHOD}};
  for (const Case& k : cases) {
    CoefficientCircuit c(k.method, k.order, 1e-9);
    c.circuit.circuit()->integCoeffs[0] = 42;
    EXPECT_EQ(CKTcomputeIntegCoeffs(c.circuit), k.code);
    EXPECT_EQ(c.coefficient(0), 42.0);
  }
}
