// The state services of model functions: reservations and their sizes,
// integration of a state in the three precisions, the static block, and
// the convergence test of checked states.
#include <gtest/gtest.h>

#include <cstdint>

#include "codemodels/CodeModelOperations.h"
#include "codemodels/tests/CodeModelTestCircuit.h"
#include "codemodels/tests/TestCodeModels.h"

using namespace passive_test;
using namespace code_model_test;
using namespace test_code_models;

namespace code_model_services_test {

TEST(CodeModelServices, ReservationsTakeTheirSlotsOnce) {
  install(cubicModel());
  PassiveCircuit c;
  // No setup runs in this test, so the reservations below are the instance's only ones and none
  // has a place in the state vectors yet.
  MIFinstance* a = addCodeModel(c, c.model("test_cubic", "m"), "a1", {{{MIF_VOLTAGE, "1"}}, {{MIF_VOLTAGE, "2"}}});
  EXPECT_EQ(cm_analog_state_alloc_double_func(a, 0, 1), 1);
  EXPECT_EQ(cm_analog_state_alloc_wide_func(a, 1, 1), 2);
  EXPECT_EQ(cm_analog_state_alloc_func(a, 2, 20, 8), 3);
  EXPECT_EQ(cm_analog_state_alloc_func(a, 2, 800, 8), 3) << "a tag reserved before keeps its reservation";
  // Sizes are kept in bytes and in slots of 8 bytes: 20 bytes round up to 3 slots. The triples
  // take one slot more than their values fill, 24 bytes giving 4 slots and 48 bytes giving 7.
  const std::uint32_t slots[] = {4, 7, 3};
  const std::int32_t bytes[] = {24, 48, 20};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(a->stateAllocs[k].slots, slots[k]);
    EXPECT_EQ(a->stateAllocs[k].bytes, bytes[k]);
    // -1 marks a reservation without a place; the setup assigns the first slot.
    EXPECT_EQ(a->stateAllocs[k].firstState, -1);
  }
  // Tag 9 was never reserved, so the lookup yields null.
  EXPECT_EQ(cm_analog_state_get_ptr_func(c, a, 9, 0), nullptr);

  EXPECT_EQ(cm_static_get_ptr_func(a), nullptr);
  auto* block = static_cast<unsigned char*>(cm_static_alloc_func(a, 40));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(block[39], 0);
  EXPECT_EQ(cm_static_get_ptr_func(a), block);
}

// A backward-Euler step: the integral is the previous value plus the
// integrand over the leading coefficient, noted once for truncation.
template <class T> void expectBackwardEulerStep(PassiveCircuit& c, MIFinstance* a, int tag) {
  c->integMethod = 1;
  c->integOrder = 1;
  // Coefficients of 1e4 and -1e4 stand for a step of 1e-4. Solving 1e4 * now - 1e4 * 0.25 = 3
  // gives now = 0.25 + 3e-4.
  c->integCoeffs[0] = 1e4L;
  c->integCoeffs[1] = -1e4L;
  T* now = static_cast<T*>(cm_analog_state_get_ptr_func(c, a, tag, 0));
  // The last argument selects the time point: 0 is the one being solved, 1 the one before it.
  T* before = static_cast<T*>(cm_analog_state_get_ptr_func(c, a, tag, 1));
  ASSERT_NE(now, nullptr);
  before[0] = T(0.25);
  T partial = 0;
  // The second pass repeats the call as a further iteration would: it has to give the same result
  // from the unchanged previous value, and the caller checks that it adds no second note.
  for (int repeat = 0; repeat < 2; ++repeat)
    EXPECT_EQ(cm_state_integrate_func<T>(c, a, T(3), now, &partial), 0);
  EXPECT_EQ(static_cast<double>(now[0]), 0.25 + 3e-4);
  EXPECT_EQ(static_cast<double>(now[1]), 3.0) << "the derivative is the integrand";
  // The partial is the integral's derivative by the integrand, 1 / 1e4.
  EXPECT_EQ(static_cast<double>(partial), 1e-4);
  T coefficient = 0;
  cm_state_integrate_coeff_func<T>(c, a, now, &coefficient);
  EXPECT_EQ(static_cast<double>(coefficient), 1e4);
}

TEST(CodeModelServices, IntegrationInEachPrecision) {
  install(cubicModel());
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE(conv);
    PassiveCircuit c(conv);
    MIFinstance* a = addCodeModel(c, c.model("test_cubic", "m"), "a1", {{{MIF_VOLTAGE, "1"}}, {{MIF_VOLTAGE, "2"}}});
    ASSERT_EQ(c.setup(), OK);
    // The tag has to match the type: the model reserves a double triple under tag 0 and a wide
    // one, used by both Real80 and Quad, under tag 1.
    if (conv == 0)
      expectBackwardEulerStep<double>(c, a, 0);
    else if (conv == 3)
      expectBackwardEulerStep<Real80>(c, a, 1);
    else
      expectBackwardEulerStep<Quad>(c, a, 1);
    EXPECT_EQ(a->integratedOffsets.size(), 1u) << "integrating twice notes the state once";
    EXPECT_EQ(a->truncIndexes.size(), 1u);
  }
}

// Without reports every failing state counts; with reports the first failure
// of the call is counted and recorded, later ones only update their values.
TEST(CodeModelServices, ConvergenceTestOfCheckedStates) {
  install(cubicModel());
  PassiveCircuit c;
  DEVmodel* model = c.model("test_cubic", "m");
  MIFinstance* a = addCodeModel(c, model, "a1", {{{MIF_VOLTAGE, "1"}}, {{MIF_VOLTAGE, "2"}}});
  ASSERT_EQ(c.setup(), OK);
  // Checks address a state by byte offset, so the slot index is multiplied by 8 here and divided
  // again to reach the state vector.
  const std::int64_t offset = static_cast<std::int64_t>(a->stateAllocs[0].firstState) * 8;
  a->convChecks = {{offset, 0.0}, {offset + 8, 0.0}};
  // Both states move from the remembered 0.0 to 1.0, far enough to fail.
  c->states[0][offset / 8] = 1.0;
  c->states[0][offset / 8 + 1] = 1.0;
  c->nonConvergedCount = 0;
  MIFconvTest(model, c, false, nullptr);
  EXPECT_EQ(c->nonConvergedCount, 2);
  // The test stores the value it compared, which is why the next call sees no change.
  EXPECT_EQ(a->convChecks[1].last, 1.0);
  MIFconvTest(model, c, false, nullptr);
  EXPECT_EQ(c->nonConvergedCount, 2) << "unchanged states converge";
  c->states[0][offset / 8] = 2.0;
  c->states[0][offset / 8 + 1] = 2.0;
  // With reports on, both states fail again but the count rises only from 2 to 3.
  MIFconvTest(model, c, true, nullptr);
  EXPECT_EQ(c->nonConvergedCount, 3);
  EXPECT_EQ(a->convChecks[1].last, 2.0);
}

} // namespace code_model_services_test
