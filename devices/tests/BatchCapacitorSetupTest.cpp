// Registration, updates, build and matrix binding of the batched capacitors
// and conductances.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/SimErrorCode.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorLoad.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/tests/BatchTestCircuit.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace batch_capacitor_setup_test {

namespace {

// Drives the batch through small test circuits and checks what each call leaves in the circuit's
// CapacitorSetupData. Registering an element adds a definition and a handle; the build turns
// definitions into matrix positions, run-time records and state offsets, and the matrix setup then
// gives the positions their cells. A later value change goes into the definition first and reaches
// the matrix sums when the changes are applied or the batch is built again. The tests hold one
// reference to this shared data across those calls, so each check sees the state the preceding
// call left.
CapacitorSetupData& batch(Circuit* circuit) { return *CKTcapSetupData(circuit); }

// Builds with the circuit's present state count and binds the cells.
void buildAndBind(BatchTestCircuit& c) {
  // The order matters: the build raises the circuit's state count by the capacitors' blocks, the
  // state vectors are then sized to that count, and the matrix setup binds the positions the build
  // made.
  CKTcapBuild(c, false);
  c.sizeStates();
  CKTcapMatrixSetup(c, 2);
}

// Node n brings (n,n), (n,n+1) and (n+1,n); its fourth stamp, (n+1,n+1), is the first one of node
// n+1. So each n adds exactly three positions, and n = 2 gets the indices 3, 4 and 5.
TEST(BatchPositions, IndexFindsEveryPositionThroughItsGrowth) {
  CapacitorPositionSet positions;
  EXPECT_EQ(positions.find(1, 1), -1);
  // A chain's stamps: each position inserted twice, indices in first-insertion order.
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 3000; ++n) {
      EXPECT_EQ(positions.insert(n, n), 3 * (n - 1));
      EXPECT_EQ(positions.insert(n, n + 1), 3 * (n - 1) + 1);
      EXPECT_EQ(positions.insert(n + 1, n), 3 * (n - 1) + 2);
    }
  // 3000 nodes times 3 positions; the second round only got back indices it already had and added
  // nothing.
  ASSERT_EQ(positions.size(), 9000u);
  for (int n = 1; n <= 3000; ++n) {
    EXPECT_EQ(positions.find(n + 1, n), 3 * (n - 1) + 2);
    EXPECT_EQ(positions[3 * (n - 1) + 1].column, n + 1);
  }
  // (3001,3001) would come with n = 3001, which the loop never reaches, and (1,3) lies off the
  // three diagonals. A lookup that fails gives -1 and does not insert.
  EXPECT_EQ(positions.find(3001, 3001), -1);
  EXPECT_EQ(positions.find(1, 3), -1);
  // Clearing must empty the lookup index along with the list: a stale entry would still find
  // (2,2), and the next insert would not start at 0 again.
  positions.clear();
  EXPECT_EQ(positions.size(), 0u);
  EXPECT_EQ(positions.find(2, 2), -1);
  EXPECT_EQ(positions.insert(2, 2), 0);
}

TEST(BatchPositions, FreedIndexComesBackForFindAndInsert) {
  // Freed after a find and after an insert: both build it again at full size.
  CapacitorPositionSet positions;
  // One position per n, so (n,n+1) has the index n - 1; (1500,1501) is found at 1499.
  for (int n = 1; n <= 3000; ++n)
    positions.insert(n, n + 1);
  positions.releaseIndex();
  EXPECT_EQ(positions.find(1500, 1501), 1499);
  // Row and column are not interchangeable: only (1500,1501) was inserted, not its mirror image.
  EXPECT_EQ(positions.find(1501, 1500), -1);
  positions.releaseIndex();
  // The insert has to see the old entries after the index was freed. The known pair returns its
  // 2999, and only the new pair (1,1) is appended, at 3000.
  EXPECT_EQ(positions.insert(3000, 3001), 2999);
  EXPECT_EQ(positions.insert(1, 1), 3000);
  EXPECT_EQ(positions.size(), 3001u);
  EXPECT_EQ(positions.find(1, 1), 3000);
}

TEST(BatchRegistration, HandlesCountEveryRegistrationWhateverItsKind) {
  BatchTestCircuit c(3);
  int h = -1;
  EXPECT_EQ(devif_AddConductance(c, 1, 2, 1e-3, &h, "r1"), OK);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(devif_AddConductance(c, 2, 0, 1e-3, &h, "r2"), OK);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(devif_AddCapacitor(c, 1, 0, 1e-9, &h, "c1"), OK);
  EXPECT_EQ(h, 2);
  const CapacitorSetupData& data = batch(c);
  // A handle is a number across both kinds; its entry holds the kind and the place in that kind's
  // own list. Handle 2 is the third registration but the first capacitor, hence index 0.
  EXPECT_EQ(data.handles[2].kind, CapElemCapacitor);
  EXPECT_EQ(data.handles[2].index, 0);
  // A two-terminal element is stored as a controlled one whose control pair equals its output
  // pair, so both kinds of conductance share one record type.
  EXPECT_EQ(data.capacitors[0].ctrlPos, 1);
  EXPECT_EQ(data.capacitors[0].outPos, 1);
  EXPECT_EQ(data.capacitors[0].ctrlNeg, 0);
  EXPECT_EQ(data.capacitors[0].outNeg, 0);

  // The first node pair is the control, the second the output. The handle is 3 because c1 counts
  // too, while the index is 2, after r1 and r2.
  EXPECT_EQ(CKTcapAddControlled(c, 1, 2, 3, 0, 0.5, &h, "g1"), OK);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(data.handles[3].kind, CapElemConductance);
  EXPECT_EQ(data.handles[3].index, 2);
  const CapacitorElemDef& g = data.conductances[2];
  EXPECT_EQ(g.ctrlPos, 1);
  EXPECT_EQ(g.ctrlNeg, 2);
  EXPECT_EQ(g.outPos, 3);
  EXPECT_EQ(g.outNeg, 0);
  EXPECT_DOUBLE_EQ(g.value, 0.5);
  EXPECT_STREQ(g.name, "g1");
}

TEST(BatchRegistration, SetupRoomGoesBackWithEveryRecordKept) {
  // Counts that leave each list short of its doubled room.
  BatchTestCircuit c(40);
  int h = -1;
  for (int n = 1; n <= 37; ++n)
    devif_AddConductance(c, n, n + 1, 1e-3 * n, &h, "r");
  for (int n = 1; n <= 5; ++n)
    devif_AddCapacitor(c, n, 0, 1e-9 * n, &h, "c");
  buildAndBind(c);
  CapacitorSetupData& data = batch(c);
  const std::size_t positions = data.positions.size();
  // The index of a position near the end of the chain, noted before the release to show that
  // giving room back does not renumber positions.
  const int last = data.positions.find(37, 38);
  ASSERT_GE(last, 0);
  data.releaseSetupRoom();
  for (YVector<CapacitorElemDef>* list : {&data.conductances, &data.capacitors})
    EXPECT_EQ(list->capacity(), list->size());
  ASSERT_EQ(data.conductances.size(), 37u);
  ASSERT_EQ(data.capacitors.size(), 5u);
  ASSERT_EQ(data.handles.size(), 42u);
  EXPECT_EQ(data.handles.capacity(), 42u);
  for (int n = 1; n <= 37; ++n) {
    EXPECT_EQ(data.conductances[n - 1].outPos, n);
    EXPECT_EQ(data.conductances[n - 1].outNeg, n + 1);
    EXPECT_DOUBLE_EQ(data.conductances[n - 1].value, 1e-3 * n);
  }
  for (int n = 1; n <= 5; ++n)
    EXPECT_DOUBLE_EQ(data.capacitors[n - 1].value, 1e-9 * n);
  // Handle 41 is the last of the 42 registrations, 37 conductances and then 5 capacitors, so it
  // names the fifth capacitor, index 4.
  EXPECT_EQ(data.handles[41].kind, CapElemCapacitor);
  EXPECT_EQ(data.handles[41].index, 4);
  // The positions survive this release because the batch holds capacitors; a bound batch of
  // conductances alone gives them up.
  ASSERT_EQ(data.positions.size(), positions);
  EXPECT_EQ(data.positions.find(37, 38), last);
  EXPECT_EQ(data.positions[static_cast<std::size_t>(last)].row, 37);
  EXPECT_EQ(data.positions[static_cast<std::size_t>(last)].column, 38);
  // The lists grow again after their room went back.
  EXPECT_EQ(devif_AddConductance(c, 1, 3, 1e-3, &h, "late"), OK);
  EXPECT_EQ(h, 42);
  EXPECT_EQ(data.conductances.size(), 38u);
  // The last record from before the release, n = 37, must come through the list's new growth
  // unchanged.
  EXPECT_DOUBLE_EQ(data.conductances[36].value, 37e-3);
}

TEST(BatchRegistration, IndexOutsideAListGivesTheEmptyRecord) {
  BatchTestCircuit c(1);
  // No capacitor is registered, so index 3 is outside the list. The accessor returns a default
  // record instead of reading past the end; its name is null, which a caller has to allow for.
  const CapacitorElemDef& empty = batch(c).capacitor(3);
  EXPECT_EQ(empty.value, 0.0);
  const BatchProbeSettings& unset = batch(c).capacitorProbe(3);
  EXPECT_EQ(unset.probeIndex, -1);
  EXPECT_EQ(unset.probeCoefficient, 1.0f);
  EXPECT_EQ(empty.name, nullptr);
}

TEST(BatchUpdates, CapacitanceChangeIsNotedOnlyWhenTheValueDiffers) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &h, "c1");
  CapacitorSetupData& data = batch(c);
  EXPECT_EQ(CKTcapSetCapacitance(c, 1e-9, h), OK);
  EXPECT_FALSE(data.valuesChanged);
  // NaN is accepted with OK and stored like another value. It compares unequal to everything,
  // itself included, so setting it raises the flag each time.
  EXPECT_EQ(CKTcapSetCapacitance(c, std::numeric_limits<double>::quiet_NaN(), h), OK);
  EXPECT_TRUE(data.valuesChanged);
  data.valuesChanged = false;
  // NaN to NaN still counts as a change.
  EXPECT_EQ(CKTcapSetCapacitance(c, std::numeric_limits<double>::quiet_NaN(), h), OK);
  EXPECT_TRUE(data.valuesChanged);
  EXPECT_EQ(CKTcapSetCapacitance(c, 2e-9, h), OK);
  EXPECT_DOUBLE_EQ(data.capacitors[0].value, 2e-9);
}

TEST(BatchUpdates, BadHandlesAndHandlesOfTheOtherKindGive7WithoutChange) {
  BatchTestCircuit c(2);
  int cap = -1;
  int res = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &cap, "c1");
  devif_AddConductance(c, 1, 2, 1e-3, &res, "r1");
  // Two registrations give the handles 0 and 1, so a handle equal to the count is the first one
  // out of range.
  const int count = 2;
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to a plain function pointer, which lets setters
    // with different parameters share one table.
    int (*call)(Circuit*, int handle);
    int handle;
  };
  const Case cases[] = {
      {"capacitance, negative handle", [](Circuit* k, int h) { return CKTcapSetCapacitance(k, 5.0, h); }, -1},
      {"capacitance, handle = count", [](Circuit* k, int h) { return CKTcapSetCapacitance(k, 5.0, h); }, count},
      {"capacitance, conductance handle", [](Circuit* k, int h) { return CKTcapSetCapacitance(k, 5.0, h); }, res},
      {"conductance, negative handle", [](Circuit* k, int h) { return devif_SetConductance(k, 5.0, h); }, -1},
      {"conductance, handle = count", [](Circuit* k, int h) { return devif_SetConductance(k, 5.0, h); }, count},
      {"conductance, capacitor handle", [](Circuit* k, int h) { return devif_SetConductance(k, 5.0, h); }, cap},
      {"coefficient, handle = count", [](Circuit* k, int h) { return CKTcapSetCoefficient(k, h, 1, 1.0); }, count},
      {"coefficient, negative handle", [](Circuit* k, int h) { return CKTcapSetCoefficient(k, h, 1, 1.0); }, -1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(t.call(c, t.handle), E_BADPARM);
  }
  // Read after all the refused calls: neither a value nor a change flag may have moved, or the
  // next refresh would do work for a call that failed.
  const CapacitorSetupData& data = batch(c);
  EXPECT_DOUBLE_EQ(data.capacitors[0].value, 1e-9);
  EXPECT_DOUBLE_EQ(data.conductances[0].value, 1e-3);
  EXPECT_FALSE(data.valuesChanged);
  EXPECT_FALSE(data.probesChanged);
}

TEST(BatchRegistration, ConductancesAloneGiveBackTheirPositionsAndStillTakeNewValues) {
  BatchTestCircuit c(3);
  int h1 = -1, h2 = -1;
  devif_AddConductance(c, 1, 2, 1e-3, &h1, "r1");
  devif_AddConductance(c, 2, 3, 2e-3, &h2, "r2");
  buildAndBind(c);
  CapacitorSetupData& data = batch(c);
  // r1 makes four positions and r2 four more, but both stamp (2,2), which leaves 7.
  ASSERT_EQ(data.positions.size(), 7u);
  // The cell addresses are kept to show that the refresh changes sums only and leaves the binding
  // alone.
  std::vector<Real80*> cells;
  for (const CapacitorMatElem& elem : data.matElems)
    cells.push_back(elem.cell);
  data.releaseSetupRoom();
  EXPECT_EQ(data.positions.size(), 0u);
  EXPECT_EQ(devif_SetConductance(c, 5e-3, h2), OK);
  CKTcapApplyValueChanges(c);
  // The sums are made again at the bound positions, whose cells stay.
  ASSERT_EQ(data.matElems.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(data.matElems[i].cell, cells[i]);
  // Stamps 0 and 1 are the diagonals of the first and second node, 2 and 3 the off-diagonals. Node
  // 2 is shared, so its diagonal sums both resistors: 1e-3 + 5e-3 = 6e-3.
  const struct {
    int resistor, stamp;
    double condSum;
  } expected[] = {{0, 0, 1e-3}, {0, 1, 6e-3}, {0, 2, -1e-3}, {0, 3, -1e-3},
                  {1, 0, 6e-3}, {1, 1, 5e-3}, {1, 2, -5e-3}, {1, 3, -5e-3}};
  for (const auto& e : expected) {
    // The position set is empty by now, so the element is reached through the index stored in the
    // resistor's run-time record.
    const int index = data.resistors[static_cast<std::size_t>(e.resistor)].matIndex[e.stamp];
    ASSERT_GE(index, 0);
    EXPECT_DOUBLE_EQ(data.matElems[static_cast<std::size_t>(index)].condSum, e.condSum)
        << "resistor " << e.resistor << " stamp " << e.stamp;
  }
  // A rebuild finds the positions again from the definitions.
  buildAndBind(c);
  EXPECT_EQ(data.positions.size(), 7u);
  EXPECT_DOUBLE_EQ(data.matElems[static_cast<std::size_t>(data.positions.find(2, 2))].condSum, 6e-3);
}

TEST(BatchRegistration, PositionsStayWhileSomethingStillReadsThem) {
  // Positions are dropped only if the batch has no capacitor and its cells are bound. Before
  // binding, the matrix setup still needs them.
  const struct {
    const char* name;
    bool capacitor;
    bool bind;
    bool kept;
  } cases[] = {
      {"conductances alone, bound", false, true, false},
      {"with a capacitor, bound", true, true, true},
      {"conductances alone, built but not bound", false, false, true},
  };
  for (const auto& t : cases) {
    BatchTestCircuit c(3);
    int h = -1;
    devif_AddConductance(c, 1, 2, 1e-3, &h, "r1");
    if (t.capacitor)
      devif_AddCapacitor(c, 2, 3, 1e-9, &h, "c1");
    if (t.bind) {
      buildAndBind(c);
    } else {
      CKTcapBuild(c, false);
    }
    CapacitorSetupData& data = batch(c);
    const std::size_t built = data.positions.size();
    // Without this check, a build that made no positions would pass the cases that expect them
    // kept, as 0 equals 0.
    ASSERT_GT(built, 0u) << t.name;
    data.releaseSetupRoom();
    EXPECT_EQ(data.positions.size(), t.kept ? built : 0u) << t.name;
  }
}

TEST(BatchUpdates, ConductanceStampsItsNewValueAtOnceOnceBuilt) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddConductance(c, 1, 2, 1e-3, &h, "r1");
  CapacitorSetupData& data = batch(c);
  // Before the build there is no run-time resistor to update, so the value goes into the
  // definition alone and the build picks it up from there.
  EXPECT_EQ(devif_SetConductance(c, 2e-3, h), OK);
  EXPECT_DOUBLE_EQ(data.conductances[0].value, 2e-3);
  EXPECT_TRUE(data.resistors.empty());
  buildAndBind(c);
  EXPECT_EQ(devif_SetConductance(c, 4e-3, h), OK);
  // A stamp through the handle takes the new value at once, +G on the
  // diagonal and -G off it.
  Real80* diagonal = data.matElems[data.positions.find(1, 1)].cell;
  Real80* offDiagonal = data.matElems[data.positions.find(1, 2)].cell;
  // The stamp is checked as a difference, so whatever the cell held before does not count.
  const Real80 diagonalBefore = *diagonal;
  const Real80 offDiagonalBefore = *offDiagonal;
  EXPECT_EQ(devif_LoadConductance(c, h), OK);
  EXPECT_EQ(static_cast<double>(*diagonal - diagonalBefore), 4e-3);
  EXPECT_EQ(static_cast<double>(*offDiagonal - offDiagonalBefore), -4e-3);
  // The matrix sums follow at the next value refresh.
  EXPECT_DOUBLE_EQ(data.matElems[0].condSum, 2e-3);
  CKTcapApplyValueChanges(c);
  EXPECT_FALSE(data.valuesChanged);
  EXPECT_DOUBLE_EQ(data.matElems[0].condSum, 4e-3);
}

TEST(BatchUpdates, ProbeCoefficientsShiftAndClear) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &h, "c1");
  CapacitorSetupData& data = batch(c);
  EXPECT_EQ(CKTcapSetCoefficient(c, h, 3, 1.0), OK);
  EXPECT_TRUE(data.probesChanged);
  // The newest probe takes the first slot and pushes the earlier one, output 3, into the second.
  EXPECT_EQ(CKTcapSetCoefficient(c, h, 7, -1.0), OK);
  EXPECT_EQ(data.capacitorProbe(0).probeIndex, 7);
  EXPECT_EQ(data.capacitorProbe(0).probeCoefficient, -1.0f);
  EXPECT_EQ(data.capacitorProbe(0).probeIndex2, 3);
  EXPECT_EQ(data.capacitorProbe(0).probeCoefficient2, 1.0f);
  // A negative index clears both slots. The coefficient passed with it is ignored: the first slot
  // keeps its old -1.0, not 5.0.
  EXPECT_EQ(CKTcapSetCoefficient(c, h, -1, 5.0), OK);
  EXPECT_EQ(data.capacitorProbe(0).probeIndex, -1);
  EXPECT_EQ(data.capacitorProbe(0).probeIndex2, -1);
  EXPECT_EQ(data.capacitorProbe(0).probeCoefficient, -1.0f);
}

TEST(BatchBuild, ParallelCapacitorsShareFourPositionsWithSignedSums) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &h, "c1");
  devif_AddCapacitor(c, 1, 2, 2e-9, &h, "c2");
  buildAndBind(c);
  const CapacitorSetupData& data = batch(c);
  // Both capacitors stamp the same four positions, so their values add: 1e-9 + 2e-9 = 3e-9 on the
  // diagonals and the negative of that off them.
  ASSERT_EQ(data.positions.size(), 4u);
  const struct {
    int row, column;
    double capSum;
  } expected[] = {{1, 1, 3e-9}, {2, 2, 3e-9}, {1, 2, -3e-9}, {2, 1, -3e-9}};
  for (const auto& e : expected) {
    const int index = data.positions.find(e.row, e.column);
    ASSERT_GE(index, 0);
    EXPECT_DOUBLE_EQ(data.capSum(index), e.capSum);
    EXPECT_EQ(data.matElems[index].condSum, 0.0);
    EXPECT_TRUE(c.solver().present(e.row, e.column));
  }
}

TEST(BatchBuild, CapacitorToGroundMakesOnePosition) {
  BatchTestCircuit c(5);
  int h = -1;
  devif_AddCapacitor(c, 5, -1, 1e-9, &h, "c1");
  buildAndBind(c);
  const CapacitorSetupData& data = batch(c);
  ASSERT_EQ(data.positions.size(), 1u);
  EXPECT_EQ(data.positions[0].row, 5);
  EXPECT_EQ(data.positions[0].column, 5);
  // Ground may be registered as -1; the build turns it into node 0 for the integrator.
  EXPECT_EQ(data.integrators[0].node2, 0);
}

TEST(BatchBuild, CapacitorAndResistorBetweenTheSameNodesSharePositions) {
  BatchTestCircuit c(2);
  int h = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &h, "c1");
  devif_AddConductance(c, 1, 2, 1e-3, &h, "r1");
  buildAndBind(c);
  const CapacitorSetupData& data = batch(c);
  ASSERT_EQ(data.positions.size(), 4u);
  const ResistorRunTime& r = data.resistors[0];
  EXPECT_EQ(r.matIndex[0], data.positions.find(1, 1));
  EXPECT_EQ(r.matIndex[1], data.positions.find(2, 2));
  EXPECT_EQ(r.matIndex[2], data.positions.find(1, 2));
  EXPECT_EQ(r.matIndex[3], data.positions.find(2, 1));
  const CapacitorMatElem& diag = data.matElems[r.matIndex[0]];
  // Capacitance and conductance share the position but are summed apart, so neither shows up in
  // the other's sum.
  EXPECT_DOUBLE_EQ(data.capSum(r.matIndex[0]), 1e-9);
  EXPECT_DOUBLE_EQ(diag.condSum, 1e-3);
  EXPECT_DOUBLE_EQ(data.matElems[r.matIndex[2]].condSum, -1e-3);
}

TEST(BatchBuild, EqualNodesContributeNothingAndNeverStampAPosition) {
  BatchTestCircuit c(2);
  int cap = -1;
  int g = -1;
  devif_AddCapacitor(c, 2, 2, 1e-9, &cap, "c1");
  CKTcapAddControlled(c, 1, 1, 2, 0, 0.5, &g, "g1");
  buildAndBind(c);
  const CapacitorSetupData& data = batch(c);
  EXPECT_EQ(data.positions.size(), 0u);
  EXPECT_EQ(data.integrators.size(), 1u);
  EXPECT_EQ(c->numStates, 6); // the capacitor still has its state block
  // -1 marks a stamp without a position. Code that stamps through matIndex has to skip it.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(data.resistors[0].matIndex[k], -1);
  // No position exists to stamp into.
  EXPECT_EQ(devif_LoadConductance(c, g), OK);
}

TEST(BatchBuild, StateBlocksFollowTheBatchPrecision) {
  struct Case {
    int precisionMode;
    int capLongPrec;
    int first, second, countAfter;
  };
  const Case cases[] = {
      {PrecisionDouble, 1, 8, 14, 20},   // 80-bit states by default
      {PrecisionExtended, 0, 8, 14, 20}, // 80-bit circuit
      {PrecisionQuad, 0, 8, 14, 20},     // binary128
      {PrecisionDouble, 0, 7, 10, 13},   // double states, no alignment
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.precisionMode * 10 + t.capLongPrec);
    BatchTestCircuit c(2);
    c->precisionMode = t.precisionMode;
    c.options().capLongPrec = t.capLongPrec;
    // An odd starting count makes alignment visible. Wide states move from 7 to 8 and take six
    // slots per capacitor, giving 8, 14 and 20; double states start at 7 with three each, giving
    // 7, 10 and 13.
    c->numStates = 7;
    int h = -1;
    devif_AddCapacitor(c, 1, 0, 1e-9, &h, "c1");
    devif_AddCapacitor(c, 2, 0, 1e-9, &h, "c2");
    CKTcapBuild(c, false);
    const CapacitorSetupData& data = batch(c);
    // The base is the count before alignment, so it stays 7 even where the first block starts at
    // 8.
    EXPECT_EQ(data.stateBase, 7);
    EXPECT_EQ(data.integrators[0].stateOffset, t.first);
    EXPECT_EQ(data.integrators[1].stateOffset, t.second);
    EXPECT_EQ(c->numStates, t.countAfter);
  }
}

TEST(BatchBuild, RenumberingKeepsGroundMarks) {
  BatchTestCircuit c(3);
  int h = -1;
  devif_AddCapacitor(c, 1, -1, 1e-9, &h, "c1");
  CKTcapAddControlled(c, 2, 3, -1, 1, 1.0, &h, "g1");
  // Indexed by old number: 1 becomes 3, 2 becomes 1, 3 becomes 2. A ground mark of -1 must not be
  // looked up here, as it would read before the array.
  const int newNumber[] = {0, 3, 1, 2};
  CKTcapRenumberNodes(c, newNumber);
  const CapacitorSetupData& data = batch(c);
  EXPECT_EQ(data.capacitors[0].ctrlPos, 3);
  EXPECT_EQ(data.capacitors[0].ctrlNeg, -1);
  EXPECT_EQ(data.conductances[0].ctrlPos, 1);
  EXPECT_EQ(data.conductances[0].ctrlNeg, 2);
  EXPECT_EQ(data.conductances[0].outPos, -1);
  EXPECT_EQ(data.conductances[0].outNeg, 3);
}

TEST(BatchBuild, ControlledConductanceStampsOutputRowsAgainstControlColumns) {
  BatchTestCircuit c(3);
  int h = -1;
  CKTcapAddControlled(c, 1, 2, 3, 0, 0.25, &h, "g1");
  buildAndBind(c);
  const CapacitorSetupData& data = batch(c);
  // (3,1) +G and (3,2) -G; the output's ground row stamps nothing.
  ASSERT_EQ(data.positions.size(), 2u);
  EXPECT_DOUBLE_EQ(data.matElems[data.positions.find(3, 1)].condSum, 0.25);
  EXPECT_DOUBLE_EQ(data.matElems[data.positions.find(3, 2)].condSum, -0.25);
  // Stamps 1 and 3 belong to the row of the second output node, which is ground here.
  EXPECT_EQ(data.resistors[0].matIndex[1], -1);
  EXPECT_EQ(data.resistors[0].matIndex[3], -1);

  // The positions in the order they were first stamped.
  EXPECT_EQ(data.positions[0].row, 3);
  EXPECT_EQ(data.positions[0].column, 1);
  EXPECT_EQ(data.positions[1].row, 3);
  EXPECT_EQ(data.positions[1].column, 2);

  // Stamped at once into the bound cells.
  EXPECT_EQ(devif_LoadConductance(c, h), OK);
  EXPECT_EQ(c.solver().value(3, 1), 0.25L);
  EXPECT_EQ(c.solver().value(3, 2), -0.25L);
}

TEST(BatchBuild, LoadConductanceIgnoresBadHandlesAndRefusesCapacitors) {
  BatchTestCircuit c(2);
  int cap = -1;
  devif_AddCapacitor(c, 1, 2, 1e-9, &cap, "c1");
  buildAndBind(c);
  EXPECT_EQ(devif_LoadConductance(c, -1), OK);
  EXPECT_EQ(devif_LoadConductance(c, 5), OK);
  EXPECT_EQ(devif_LoadConductance(c, cap), OK); // its index is not below the conductance count
  int g = -1;
  // With one conductance in the list, the capacitor's index 0 is no longer out of range, so only
  // the check of its kind can refuse it.
  devif_AddConductance(c, 1, 2, 1.0, &g, "r1");
  CKTcapBuild(c, false);
  CKTcapMatrixSetup(c, 2);
  EXPECT_EQ(devif_LoadConductance(c, cap), E_BADPARM); // a capacitor's handle with index 0
  // Had the capacitor's handle been taken for conductance 0, r1's value of 1.0 would stand here.
  EXPECT_EQ(c.solver().value(1, 1), 0.0L);
}

TEST(BatchBuild, RebuildForgetsTheQuadCellsOfTheEarlierMatrix) {
  BatchTestCircuit c(1);
  c->precisionMode = PrecisionQuad;
  int h = -1;
  devif_AddConductance(c, 1, 0, 1.0, &h, "r1");
  buildAndBind(c);
  c->mode = 0;
  CKTcapLoad(c);
  CapacitorSetupData& data = batch(c);
  // The first quad load looks up the cells and caches them, and this flag says the cache is in
  // use.
  EXPECT_TRUE(data.quadCellsBound);
  EXPECT_TRUE(c.solver().quadValue(1, 1) == Quad(1));
  // A new matrix at the next setup: the cached cell must not be written again.
  c.resizeMatrix(1);
  CKTcapBuild(c, false);
  // The build has to drop the flag. Otherwise the next load would write through cell addresses of
  // the replaced matrix, and the new one would lack its 1.
  EXPECT_FALSE(data.quadCellsBound);
  CKTcapMatrixSetup(c, 2);
  CKTcapLoad(c);
  EXPECT_TRUE(c.solver().quadValue(1, 1) == Quad(1));
}

} // namespace

}  // namespace batch_capacitor_setup_test
