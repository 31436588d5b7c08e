// Loads of the batched capacitors and conductances: DC and transient matrix
// sums, right-hand side in the classic and incremental forms, an RC step in
// the three batch precisions, the AC load and currents, truncation peaks and
// the worst capacitor's rounding-noise bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/SimErrorCode.h"
#include "loadservices/StateSlots.h"
#include "loadservices/TruncData.h"
#include "loadservices/Truncation.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/tests/BatchTestCircuit.h"

namespace {

constexpr std::uint32_t kTransient = 0x1;
constexpr std::uint32_t kDcOp = 0x10;
constexpr std::uint32_t kFirstStep = 0x1000;
constexpr int kTrapezoidal = 1;

void buildAndBind(BatchTestCircuit& c) {
  CKTcapBuild(c, false);
  c.sizeStates();
  CKTcapMatrixSetup(c, 2);
}

int stateOffset(Circuit* circuit, int capacitor) {
  return CKTcapSetupData(circuit)->integrators[capacitor].stateOffset;
}

// Backward Euler: order 1 with ag0 = 1/h.
void useBackwardEuler(Circuit* circuit, Real80 step) {
  circuit->integMethod = kTrapezoidal;
  circuit->integOrder = 1;
  circuit->integCoeffs[0] = 1.0L / step;
}

TEST(BatchLoad, DcLoadStampsOnlyConductances) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 1, 2, 1e-6, &h, "c1");
  devif_AddConductance(c, 1, 0, 1e-3, &h, "r1");
  buildAndBind(c);
  c->mode = kDcOp;
  c->solution[1] = 5.0L;
  EXPECT_EQ(CKTcapLoad(c), OK);
  EXPECT_EQ(c.solver().value(1, 1), static_cast<Real80>(1e-3));
  EXPECT_EQ(c.solver().value(1, 2), 0.0L);
  EXPECT_EQ(c.solver().value(2, 2), 0.0L);
  for (int k = 0; k <= 2; ++k)
    EXPECT_EQ(c->rhs[k], 0.0L) << k;
}

TEST(BatchLoad, TransientRightHandSideInBothForms) {
  // A capacitor from node 3 to ground at v = 2 V, charge 1.5 uC at the last
  // point, h = 1 ms: i = ag0 (q0 - q1) = 0.5 mA.
  const Real80 capacitance = 1e-6L;
  const Real80 ag0 = 1e3L;
  const Real80 q0 = 2 * capacitance;
  const Real80 q1 = 1.5e-6L;
  const Real80 i = ag0 * (q0 - q1);
  const struct {
    int incremental;
    Real80 expected;
  } cases[] = {{0, -(i - ag0 * q0)}, {1, -i}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.incremental);
    BatchTestCircuit c(3);
    c.options().enableIncrementalIteration = t.incremental;
    int h = -1;
    devif_AddCapacitor(c, 3, 0, static_cast<double>(capacitance), &h, "c1");
    buildAndBind(c);
    useBackwardEuler(c, 1e-3L);
    c->mode = kTransient;
    c->solution[3] = 2.0L;
    writeState<Real80>(c->states[1], stateOffset(c, 0), q1);
    EXPECT_EQ(CKTcapLoad(c), OK);
    EXPECT_NEAR(static_cast<double>(c->rhs[3]), static_cast<double>(t.expected), 1e-15);
    EXPECT_NEAR(static_cast<double>(c.solver().value(3, 3)), static_cast<double>(ag0 * capacitance), 1e-18);
    double current = 0;
    EXPECT_EQ(CKTcapGetCurrent(c, &current, h), OK);
    EXPECT_NEAR(current, static_cast<double>(i), 1e-15);
  }
}

TEST(BatchLoad, TransientCellTakesACapacitancePartOnlyBesideACapacitor) {
  // A conductance from node 1 to ground, alone or beside a capacitor, at
  // h = 1 ms: the batch keeps capacitance sums only when it has capacitors.
  const Real80 conductance = static_cast<Real80>(1e-3);
  const Real80 capacitance = static_cast<Real80>(1e-6);
  const struct {
    bool withCapacitor;
    std::size_t sums;
    Real80 cell;
  } cases[] = {{false, 0, conductance}, {true, 1, 1.0L / 1e-3L * capacitance + conductance}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.withCapacitor);
    BatchTestCircuit c(1);
    int h = -1;
    devif_AddConductance(c, 1, 0, 1e-3, &h, "r1");
    if (t.withCapacitor)
      devif_AddCapacitor(c, 1, 0, 1e-6, &h, "c1");
    buildAndBind(c);
    EXPECT_EQ(CKTcapSetupData(c)->capSums.size(), t.sums);
    useBackwardEuler(c, 1e-3L);
    c->mode = kTransient;
    EXPECT_EQ(CKTcapLoad(c), OK);
    EXPECT_EQ(c.solver().value(1, 1), t.cell);
  }
}

bool sameBits(Real80 a, Real80 b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(BatchLoad, TransientCellIsTheFullSumAtEveryPositionWhateverAg0) {
  // Node 1 holds a conductance alone, node 2 also a capacitor, node 3 a
  // conductance and capacitors summing to zero; (1,2) and (2,1) conductance
  // only. Every cell is 0 + (ag0 x capSum + condSum) in 80-bit, also where
  // ag0 x 0 is not a number. A capacitance changed to or from zero moves
  // between the two, also after binding.
  const Real80 g = static_cast<Real80>(1e-3);
  const Real80 g3 = static_cast<Real80>(5e-4);
  const Real80 c2 = static_cast<Real80>(1e-6);
  const struct {
    int row;
    int column;
    Real80 capSum;
    Real80 condSum;
  } positions[] = {{1, 1, 0, g}, {2, 2, c2, g}, {1, 2, 0, -g}, {2, 1, 0, -g}, {3, 3, 0, g3}};
  const Real80 ag0s[] = {1e3L, 1e9L / 3, std::numeric_limits<Real80>::infinity(),
                         std::numeric_limits<Real80>::quiet_NaN()};
  for (const bool changed : {false, true}) {
    for (const Real80 ag0 : ag0s) {
      SCOPED_TRACE(testing::Message() << "ag0 " << static_cast<double>(ag0) << (changed ? ", values changed" : ""));
      BatchTestCircuit c(3);
      int h = -1;
      int h2 = -1;
      int h3 = -1;
      devif_AddConductance(c, 1, 2, 1e-3, &h, "r1");
      devif_AddCapacitor(c, 2, 0, changed ? 0.0 : 1e-6, &h2, "c2");
      devif_AddCapacitor(c, 3, 0, 2e-6, &h3, "c3");
      devif_AddCapacitor(c, 3, 0, changed ? 0.0 : -2e-6, &h3, "c4");
      devif_AddConductance(c, 3, 0, 5e-4, &h, "r3");
      buildAndBind(c);
      if (changed) {
        // c2 from zero to 1 uF and c4 from zero to -2 uF after the binding.
        ASSERT_EQ(CKTcapSetCapacitance(c, 1e-6, h2), OK);
        ASSERT_EQ(CKTcapSetCapacitance(c, -2e-6, h3), OK);
        CKTcapApplyValueChanges(c);
      }
      c->integMethod = kTrapezoidal;
      c->integOrder = 1;
      c->integCoeffs[0] = ag0;
      c->mode = kTransient;
      EXPECT_EQ(CKTcapLoad(c), OK);
      for (const auto& p : positions) {
        const Real80 capPart = ag0 * p.capSum;
        const Real80 expected = 0.0L + (capPart + p.condSum);
        const Real80 cell = c.solver().value(p.row, p.column);
        EXPECT_TRUE(sameBits(cell, expected)) << "(" << p.row << "," << p.column << ") " << static_cast<double>(cell)
                                              << " against " << static_cast<double>(expected);
      }
    }
  }
}

// The sixteen bytes of an 80-bit cell: the value's ten, then six more.
struct CellBytes {
  Real80 value;
  std::uint16_t padding[3];
};
void setCellBytes(Real80* cell, const CellBytes& bytes) {
  unsigned char raw[16] = {};
  std::memcpy(raw, &bytes.value, 10);
  std::memcpy(raw + 10, bytes.padding, sizeof bytes.padding);
  std::memcpy(cell, raw, sizeof raw);
}

TEST(BatchLoad, CellAddsToWhatADeviceStampedBeforeTheBatch) {
  // A conductance g from node 1 to node 2 and, where the load has one, a
  // capacitor C at node 1: (1,2) and (2,1) take -g alone, (1,1) ag0 C + g in
  // the transient load with the capacitor and g otherwise, after whatever the
  // devices loaded before the batch left there. A cell ends as that plus the
  // batch's value, bit for bit, whether it still holds the clear's zero bytes
  // or a value; a zero value with other bytes set, or a -0, is added to as well.
  struct Load {
    const char* name;
    std::uint32_t mode;
    bool capacitor;
  };
  const Load loads[] = {{"transient", kTransient, true}, {"dc", kDcOp, true}, {"transient, no capacitor", kTransient, false}};
  const CellBytes before[] = {
      {0.0L, {0, 0, 0}},        {2.5e-3L, {0, 0, 0}}, {-0.0L, {0, 0, 0}},  {0.0L, {0, 0, 0x7fff}},
      {1e-3L / 3, {1, 2, 3}},   {-1e-4000L, {0, 0, 0}}, {std::numeric_limits<Real80>::infinity(), {0, 0, 0}},
  };
  const double conductances[] = {1e-3, 4.9e-324, 1.5e300, 0.1, std::numeric_limits<double>::infinity()};
  for (const Load& load : loads) {
    for (const double g : conductances) {
      for (const CellBytes& cell : before) {
        SCOPED_TRACE(testing::Message() << load.name << ", g " << g << ", cell " << static_cast<double>(cell.value)
                                        << " padding " << cell.padding[2]);
        BatchTestCircuit c(2);
        int h = -1;
        devif_AddConductance(c, 1, 2, g, &h, "r1");
        if (load.capacitor)
          devif_AddCapacitor(c, 1, 0, 1e-6, &h, "c1");
        buildAndBind(c);
        useBackwardEuler(c, 1e-3L);
        c->mode = load.mode;
        // Where the devices before the batch would have stamped: (1,1) and (1,2).
        setCellBytes(c.solver().getElement(nullptr, 1, 1, false), cell);
        setCellBytes(c.solver().getElement(nullptr, 1, 2, false), cell);
        EXPECT_EQ(CKTcapLoad(c), OK);
        const Real80 minusG = -static_cast<Real80>(g);
        const Real80 capacitance = load.capacitor && load.mode == kTransient ? static_cast<Real80>(1e-6) : 0.0L;
        const Real80 diagonal = c->integCoeffs[0] * capacitance + static_cast<Real80>(g);
        EXPECT_TRUE(sameBits(c.solver().value(1, 1), cell.value + diagonal))
            << static_cast<double>(c.solver().value(1, 1));
        EXPECT_TRUE(sameBits(c.solver().value(1, 2), cell.value + minusG))
            << static_cast<double>(c.solver().value(1, 2));
        EXPECT_TRUE(sameBits(c.solver().value(2, 1), minusG)) << static_cast<double>(c.solver().value(2, 1));
      }
    }
  }
}

TEST(BatchLoad, CapacitorsSharingNodesAddTheirCurrentsWithTheSignOfEachEnd) {
  // c1 from 1 to 2 (1 uF), c2 from 2 to 1 (2 uF), c3 from 2 to ground
  // (3 uF); v1 = 2 V, v2 = 0.5 V; charges at the last point 1, 2 and 4 uC;
  // h = 1 ms. The classic form takes i - ag0 q0 = -ag0 q1 from each capacitor,
  // the incremental one i = ag0 (q0 - q1); a capacitor's first node subtracts
  // it, its second adds it.
  const struct {
    int incremental;
    double rhs1;
    double rhs2;
  } cases[] = {{0, 1e-3 - 2e-3, -1e-3 + 2e-3 + 4e-3}, {1, -0.5e-3 - 5e-3, 0.5e-3 + 5e-3 + 2.5e-3}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.incremental);
    BatchTestCircuit c(2);
    c.options().enableIncrementalIteration = t.incremental;
    int h = -1;
    devif_AddCapacitor(c, 1, 2, 1e-6, &h, "c1");
    devif_AddCapacitor(c, 2, 1, 2e-6, &h, "c2");
    devif_AddCapacitor(c, 2, 0, 3e-6, &h, "c3");
    buildAndBind(c);
    useBackwardEuler(c, 1e-3L);
    c->mode = kTransient;
    c->solution[1] = 2.0L;
    c->solution[2] = 0.5L;
    const Real80 q1[] = {1e-6L, 2e-6L, 4e-6L};
    for (int k = 0; k < 3; ++k)
      writeState<Real80>(c->states[1], stateOffset(c, k), q1[k]);
    EXPECT_EQ(CKTcapLoad(c), OK);
    EXPECT_EQ(c->rhs[0], 0.0L);
    EXPECT_NEAR(static_cast<double>(c->rhs[1]), t.rhs1, 1e-15);
    EXPECT_NEAR(static_cast<double>(c->rhs[2]), t.rhs2, 1e-15);
  }
}

TEST(BatchLoad, FirstPointWithInitialConditionsStartsFromTheSolutionInEveryPrecision) {
  constexpr std::uint32_t kUseInitialConditions = 0x10000;
  for (int mode : {PrecisionDouble, PrecisionExtended, PrecisionQuad}) {
    SCOPED_TRACE(mode);
    BatchTestCircuit c(1);
    c->precisionMode = mode;
    int h = -1;
    devif_AddCapacitor(c, 1, 0, 1e-6, &h, "c1");
    buildAndBind(c);
    useBackwardEuler(c, 1e-3L);
    c->mode = kTransient | kFirstStep | kUseInitialConditions;
    c->solution[1] = 2.0L;
    c->solutionQuad[1] = 2;
    EXPECT_EQ(CKTcapLoad(c), OK);
    const int s = stateOffset(c, 0);
    const double q = mode == PrecisionQuad ? static_cast<double>(readState<Quad>(c->states[0], s))
                                           : static_cast<double>(readState<Real80>(c->states[0], s));
    EXPECT_NEAR(q, 2e-6, 1e-21);
  }
}

TEST(BatchLoad, CapacitorWithEqualNodesIsIntegratedButTouchesNothing) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 2, 2, 1e-6, &h, "c1");
  buildAndBind(c);
  useBackwardEuler(c, 1e-3L);
  c->mode = kTransient | kFirstStep;
  c->solution[2] = 3.0L;
  EXPECT_EQ(CKTcapLoad(c), OK);
  EXPECT_EQ(readState<Real80>(c->states[0], stateOffset(c, 0)), 0.0L);
  EXPECT_EQ(c->rhs[2], 0.0L);
  EXPECT_EQ(c.solver().value(2, 2), 0.0L);
}

TEST(BatchLoad, CurrentProbePairActsAsAZeroVoltSource) {
  // A current I into node 1, the probe from node 1 to node 2 with its branch
  // equation 3, and R from node 2 to ground: the branch carries I and both
  // ends sit at IR.
  constexpr double source = 2e-3;
  constexpr double resistance = 500.0;
  BatchTestCircuit c(3);
  int h = -1;
  CKTcapAddControlled(c, 3, 0, 1, 2, 1.0, &h, "R1.g1");
  CKTcapAddControlled(c, 1, 2, 3, 0, 1.0, &h, "R1.g2");
  devif_AddConductance(c, 2, 0, 1.0 / resistance, &h, "r1");
  buildAndBind(c);
  c->mode = kDcOp;
  EXPECT_EQ(CKTcapLoad(c), OK);
  c->rhs[1] = source;
  c.solver().solve(c->rhs, c->solution);
  EXPECT_NEAR(static_cast<double>(c->solution[3]), source, 1e-15);
  EXPECT_NEAR(static_cast<double>(c->solution[1]), source * resistance, 1e-12);
  EXPECT_NEAR(static_cast<double>(c->solution[2]), source * resistance, 1e-12);
}

TEST(BatchLoad, IncrementalPreloadSubtractsConductanceCurrents) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddConductance(c, 1, 2, 0.5, &h, "r1");
  buildAndBind(c);
  c->solution[1] = 3.0L;
  c->solution[2] = 1.0L;
  CKTbatchedConductancePreload(c);
  EXPECT_EQ(c->rhs[1], -1.0L);
  EXPECT_EQ(c->rhs[2], 1.0L);
}

// An RC step: a current source I into node 1, R and C from node 1 to ground,
// stepped by backward Euler with the batch doing the capacitor. The discrete
// scheme has the closed form v_n = IR (1 - (tau / (tau + h))^n).
template <class State>
struct RcStepPrecision;
template <>
struct RcStepPrecision<double> {
  static constexpr int mode = PrecisionDouble;
  static constexpr int capLongPrec = 0;
  static constexpr double tolerance = 1e-12; // relative; double charge states
};
template <>
struct RcStepPrecision<Real80> {
  static constexpr int mode = PrecisionDouble;
  static constexpr int capLongPrec = 1;
  static constexpr double tolerance = 1e-15;
};
template <>
struct RcStepPrecision<Quad> {
  static constexpr int mode = PrecisionQuad;
  static constexpr int capLongPrec = 1;
  static constexpr double tolerance = 1e-15; // compared after rounding to double
};

template <class State>
class BatchRcStep : public ::testing::Test {};
using BatchStates = ::testing::Types<double, Real80, Quad>;
TYPED_TEST_SUITE(BatchRcStep, BatchStates);

TYPED_TEST(BatchRcStep, FollowsTheBackwardEulerClosedForm) {
  using P = RcStepPrecision<TypeParam>;
  using Vec = std::conditional_t<std::is_same_v<TypeParam, Quad>, Quad, Real80>;
  constexpr double resistance = 1e3;
  constexpr double capacitance = 1e-6;
  constexpr double source = 1e-3;
  constexpr double tau = resistance * capacitance;
  constexpr double step = 1e-5;
  constexpr int steps = 200;

  // The classic form solves for the solution; the incremental form solves for
  // its change, with the conductance currents preloaded into the residual.
  for (bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "classic");
    BatchTestCircuit c(1);
    c->precisionMode = P::mode;
    c.options().capLongPrec = P::capLongPrec;
    c.options().enableIncrementalIteration = incremental ? 1 : 0;
    int cap = -1;
    int res = -1;
    devif_AddConductance(c, 1, 0, 1.0 / resistance, &res, "r1");
    devif_AddCapacitor(c, 1, 0, capacitance, &cap, "c1");
    buildAndBind(c);
    useBackwardEuler(c, step);
    Vec* rhs = nullptr;
    Vec* solution = nullptr;
    if constexpr (std::is_same_v<Vec, Quad>) {
      rhs = c->rhsQuad;
      solution = c->solutionQuad;
    } else {
      rhs = c->rhs;
      solution = c->solution;
    }

    for (int n = 1; n <= steps; ++n) {
      // Two Newton iterations: the second confirms the first on this linear circuit.
      for (int iteration = 0; iteration < 2; ++iteration) {
        c.solver().clearValues();
        rhs[0] = rhs[1] = 0;
        c->mode = kTransient | (n == 1 && iteration == 0 ? kFirstStep : 0u);
        if (incremental)
          CKTbatchedConductancePreload(c);
        ASSERT_EQ(CKTcapLoad(c), OK);
        rhs[1] += static_cast<Vec>(source);
        if (incremental) {
          Vec change[2] = {0, 0};
          c.solver().solve(rhs, change);
          solution[1] += change[1];
        } else {
          c.solver().solve(rhs, solution);
        }
      }
      const double expected = source * resistance * (1.0 - std::pow(tau / (tau + step), n));
      ASSERT_NEAR(static_cast<double>(solution[1]), expected, P::tolerance * source * resistance) << n;
      // The capacitor's current is what the resistor leaves of the source.
      double current = 0;
      ASSERT_EQ(CKTcapGetCurrent(c, &current, cap), OK);
      ASSERT_NEAR(current, source - static_cast<double>(solution[1]) / resistance, 1e-9 * source) << n;
      c.rotateStates();
    }
    // And the continuous closed form to within the scheme's first-order error.
    const double t = steps * step;
    EXPECT_NEAR(static_cast<double>(solution[1]), source * resistance * (1.0 - std::exp(-t / tau)),
                step / tau * source * resistance);
  }
}

TEST(BatchAcLoad, CapacitanceGoesToTheImaginaryPartAndConductanceToTheReal) {
  BatchTestCircuit c(1);
  int cap = -1;
  int res = -1;
  devif_AddCapacitor(c, 1, 0, 1e-6, &cap, "c1");
  devif_AddConductance(c, 1, 0, 2e-3, &res, "r1");
  buildAndBind(c);
  c->omega = 1000.0;
  EXPECT_EQ(CKTcapAcLoad(c), OK);
  EXPECT_NEAR(static_cast<double>(c.solver().imag(1, 1)), 1e-3, 1e-18);
  EXPECT_NEAR(static_cast<double>(c.solver().value(1, 1)), 2e-3, 1e-18);

  // The AC solution V = 1 + 0j across the capacitor gives jωCV = (0, 0.001).
  c->rhs[1] = 1.0L;
  double current[2] = {-1, -1};
  EXPECT_EQ(CKTcapGetAcCurrent(c, current, cap), OK);
  EXPECT_EQ(current[0], 0.0);
  EXPECT_NEAR(current[1], 1e-3, 1e-18);
  EXPECT_EQ(CKTcapGetAcCurrent(c, current, res), E_BADPARM);
}

TEST(BatchCurrents, RefusedForConductancesBadHandlesAndBeforeTheBuild) {
  BatchTestCircuit c(1);
  int cap = -1;
  int res = -1;
  devif_AddCapacitor(c, 1, 0, 1e-6, &cap, "c1");
  devif_AddConductance(c, 1, 0, 1e-3, &res, "r1");
  double current = 42.0;
  EXPECT_EQ(CKTcapGetCurrent(c, &current, cap), E_BADPARM); // no states yet
  buildAndBind(c);
  EXPECT_EQ(CKTcapGetCurrent(c, &current, res), E_BADPARM);
  EXPECT_EQ(CKTcapGetCurrent(c, &current, -1), E_BADPARM);
  EXPECT_EQ(CKTcapGetCurrent(c, &current, 2), E_BADPARM);
  EXPECT_EQ(current, 42.0);
}

TEST(BatchTrunc, PeakIsKeptOnlyWithAPositivePointTolerance) {
  const struct {
    double truncPointTol;
    double pointTol;
    float expectedPeak;
  } cases[] = {{-1.0, 0.0, 0.0f}, {-1.0, 1e-3, 2e-6f}, {1e-2, 0.0, 2e-6f}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.truncPointTol + t.pointTol);
    BatchTestCircuit c(1);
    c.options().truncPointTol = t.truncPointTol;
    c.options().pointTol = t.pointTol;
    int h = -1;
    devif_AddCapacitor(c, 1, 0, 1e-6, &h, "c1");
    buildAndBind(c);
    const int s = stateOffset(c, 0);
    writeState<Real80>(c->states[0], s, -2e-6L);
    writeState<Real80>(c->states[1], s, 1e-6L);
    TruncData data;
    EXPECT_EQ(CKTcapTrunc(c, &data), OK);
    EXPECT_EQ(truncationPeak<Real80>(c->states[0], s), t.expectedPeak);
    EXPECT_EQ(truncationPeak<Real80>(c->states[1], s), t.expectedPeak);
  }
}

// The batch records the worst capacitor as it goes and forms the
// rounding-noise bound once, for the last worst one: error, bound and name
// must be those the worst capacitor gives when tested alone, at the orders
// with a fixed number of points and at one without.
TruncData truncOfCapacitors(int order, std::initializer_list<int> scales) {
  BatchTestCircuit c(static_cast<int>(scales.size()));
  static const char* const kNames[] = {"c0", "c1", "c2", "c3"};
  int node = 0;
  for (int scale : scales) {
    int h = -1;
    devif_AddCapacitor(c, ++node, 0, 1e-6, &h, kNames[scale]);
  }
  buildAndBind(c);
  c->integOrder = order;
  for (int k = 0; k <= order; ++k)
    c->previousSteps[k] = 1e-6;
  int capacitor = 0;
  for (int scale : scales) {
    const int s = stateOffset(c, capacitor++);
    // A charge whose (order + 1)-th difference grows with the scale while its
    // magnitude, hence its tolerance, barely does.
    for (int k = 0; k <= order + 1; ++k)
      writeState<Real80>(c->states[k], s, 1e-6L + scale * 1e-9L * std::pow(static_cast<Real80>(k + 1), order + 1));
  }
  TruncData data;
  EXPECT_EQ(CKTcapTrunc(c, &data), OK);
  return data;
}

TEST(BatchTrunc, RoundoffBoundIsThatOfTheWorstCapacitor) {
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE(order);
    const TruncData batch = truncOfCapacitors(order, {1, 2, 3});
    const TruncData alone = truncOfCapacitors(order, {3});
    EXPECT_GT(alone.worstRoundoff, 0.0);
    EXPECT_EQ(batch.worstRoundoff, alone.worstRoundoff);
    EXPECT_EQ(batch.worstError, alone.worstError);
    EXPECT_EQ(batch.worstTol, alone.worstTol);
    EXPECT_STREQ(batch.worstName, "c3");
  }
}

// The name is that of the worst capacitor wherever it stands in the batch,
// not that of the last one tested or the last one recorded.
TEST(BatchTrunc, NamesTheWorstCapacitorWhereverItStands) {
  const std::initializer_list<int> kOrders[] = {{3, 1, 2}, {1, 3, 2}, {2, 3, 1}, {1, 2, 3}};
  for (int order : {1, 2, 3})
    for (const std::initializer_list<int>& scales : kOrders) {
      SCOPED_TRACE(order);
      EXPECT_STREQ(truncOfCapacitors(order, scales).worstName, "c3");
    }
}

} // namespace
