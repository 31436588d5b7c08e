// The Meyer charge operations on a capacitance's state triple: nothing in a
// DC point, the small-signal refresh, the first transient point (where the
// double and the wider half steps differ), the predictor and the update by
// the mean capacitance; and the MOS state reservation.
#include <gtest/gtest.h>

#include <string>

#include "loadservices/StateSlots.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosMeyer.h"
#include "devices/mos/MosStates.h"
#include "devices/mos1/Mos1.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace mos_meyer_test {
namespace {

using passive_test::PassiveCircuit;

// A circuit whose one MOSFET gives the triple its states; k is its first slot.
struct TripleCircuit {
  explicit TripleCircuit(int conv) : c(conv) {
    instance = c.add(c.model(MOS1_DC_dev.name, "nm"), "m1", {"d", "g", "0", "0"});
    EXPECT_EQ(c.setup(), OK);
    k = instance->firstState + (conv == 0 ? kMosStateGbMeyer : 2 * kMosStateGbMeyer - 6);
  }
  PassiveCircuit c;
  DEVinstance* instance = nullptr;
  int k = 0;
};

template <class T> void writeTriple(double* states, int k, T c, T v, T q) {
  writeState<T>(states, k, c);
  writeState<T>(states, k + kStateSlots<T>, v);
  writeState<T>(states, k + 2 * kStateSlots<T>, q);
}

template <class T> void checkPrecision(int conv) {
  TripleCircuit t(conv);
  Circuit* c = t.c;
  const int k = t.k;
  const int q = k + 2 * kStateSlots<T>;
  writeTriple<T>(c->states[1], k, T(2e-12), T(1.0), T(3e-12));
  writeTriple<T>(c->states[2], k, T(2e-12), T(0.5), T(2e-12));
  c->timeStep = 1e-9;
  c->previousSteps[1] = 0;

  c->mode = modeDcOp;
  writeState<T>(c->states[0], q, T(7));
  EXPECT_EQ(MOSchargeUpdate<T>(c, T(4e-12), T(1.5), k), T(0)) << "a DC point has no charge";
  EXPECT_TRUE(readState<T>(c->states[0], q) == T(7)) << "and stores nothing";

  // The refresh of a DC point and a later time point advance alike.
  for (std::uint32_t mode : {modeDcOp | initSmallSignal, modeTransient}) {
    c->mode = mode;
    const T charge = MOSchargeUpdate<T>(c, T(4e-12), T(1.5), k);
    EXPECT_NEAR(static_cast<double>(charge), 3e-12 + 0.5 * (4e-12 + 2e-12) / 2, 1e-27);
    EXPECT_TRUE(readState<T>(c->states[0], k) == T(4e-12));
    EXPECT_TRUE(readState<T>(c->states[0], k + kStateSlots<T>) == T(1.5));
    EXPECT_TRUE(readState<T>(c->states[0], q) == charge);
    EXPECT_NEAR(static_cast<double>(MOShalfVoltageStep<T>(c, T(1.5), k)), 0.25, 1e-15);
    EXPECT_NEAR(static_cast<double>(MOSmeanCapacitance<T>(c, T(4e-12), k)), 3e-12, 1e-27);
  }

  // A previous step of 0: the ratio is 1 and q = 2 qLast - qBefore.
  c->mode = modeTransient | initPredict;
  EXPECT_NEAR(static_cast<double>(MOSchargeUpdate<T>(c, T(4e-12), T(1.5), k)), 4e-12, 1e-27);
  c->previousSteps[1] = 2e-9;
  EXPECT_NEAR(static_cast<double>(MOSchargeUpdate<T>(c, T(4e-12), T(1.5), k)), 1.5 * 3e-12 - 0.5 * 2e-12, 1e-27);

  // The first point: q = C v in both states; the half step is v in double
  // and v / 2 in the wider precisions.
  c->mode = modeTransient | initTransient;
  EXPECT_NEAR(static_cast<double>(MOSchargeUpdate<T>(c, T(4e-12), T(1.5), k)), 6e-12, 1e-27);
  EXPECT_NEAR(static_cast<double>(readState<T>(c->states[1], q)), 6e-12, 1e-27);
  EXPECT_TRUE(readState<T>(c->states[1], k) == T(4e-12));
  EXPECT_EQ(static_cast<double>(MOShalfVoltageStep<T>(c, T(1.5), k)), (std::is_same_v<T, double> ? 1.5 : 0.75));
  EXPECT_TRUE(MOSmeanCapacitance<T>(c, T(4e-12), k) == T(4e-12));
}

TEST(MosMeyer, ChargeOperationsInEveryPrecision) {
  checkPrecision<double>(0);
  checkPrecision<Real80>(3);
  checkPrecision<Quad>(5);
}

// 30 double slots, or 54 units from an even unit in the wider precisions.
TEST(MosStates, BlockPerPrecision) {
  const struct {
    int conv;
    int next;
    int base;
    int after;
  } cases[] = {{0, 7, 7, 37}, {3, 7, 8, 62}, {5, 8, 8, 62}};
  for (const auto& k : cases) {
    SCOPED_TRACE("conv " + std::to_string(k.conv));
    TripleCircuit t(k.conv);
    int next = k.next;
    EXPECT_EQ(MOSassignStates(t.c, t.instance, &next), 0);
    EXPECT_EQ(t.instance->firstState, k.base);
    EXPECT_EQ(next, k.after);
  }
}

} // namespace
} // namespace mos_meyer_test
