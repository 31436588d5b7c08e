// The probe output of the batched elements: capacitor currents from the
// present states in each state precision, conductance currents from the
// solution, both times their coefficients, and probe changes taking effect at
// the next write; many values reach the output in runs, all of them, in order,
// and an output with a row has its placed values stored there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "kernel/device/ProbeValueSink.h"
#include "devices/tests/RunRecordingSink.h"
#include "loadservices/StateSlots.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorProbeOutput.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/tests/BatchTestCircuit.h"

namespace {

using Write = std::tuple<int, double>; // output index, value

class RecordingSink : public ProbeValueSink {
public:
  void writeValue(double x, double value, int index) override {
    EXPECT_EQ(x, 0.0);
    writes.emplace_back(index, value);
  }
  std::vector<Write> writes;
};

// A capacitor from node 1 to ground, probed twice, and a conductance from
// node 1 to node 2, probed once; the capacitor's present current is 1 mA and
// V(1) - V(2) = 1.5 V.
struct ProbedBatch {
  explicit ProbedBatch(int precisionMode) : c(2) {
    c->precisionMode = precisionMode;
    c.options().capLongPrec = 0; // double states in double precision
    devif_AddCapacitor(c, 1, 0, 1e-9, &capacitor, "c1");
    devif_AddConductance(c, 1, 2, 1e-3, &conductance, "g1");
    EXPECT_EQ(CKTcapSetCoefficient(c, capacitor, 2, -1.0), 0);
    EXPECT_EQ(CKTcapSetCoefficient(c, capacitor, 5, 2.0), 0); // the first probe becomes the second
    EXPECT_EQ(CKTcapSetCoefficient(c, conductance, 3, 0.5), 0);
    CKTcapBuild(c, false);
    c.sizeStates();
    const int offset = CKTcapSetupData(c)->integrators[0].stateOffset;
    switch (CKTcapPrecision(c)) {
    case 0:
      writeState<double>(c->states[0], offset + 1, 1e-3);
      break;
    case 1:
      writeState<Real80>(c->states[0], offset + 2, 1e-3L);
      break;
    default:
      writeState<Quad>(c->states[0], offset + 2, Quad(1e-3));
      break;
    }
    c->solution[1] = 2.0L;
    c->solution[2] = 0.5L;
  }
  BatchTestCircuit c;
  int capacitor = -1;
  int conductance = -1;
};

TEST(BatchProbeOutput, CurrentsTimesCoefficientsInEveryStatePrecision) {
  for (int mode : {PrecisionDouble, PrecisionExtended, PrecisionQuad}) {
    SCOPED_TRACE(mode);
    ProbedBatch batch(mode);
    ASSERT_EQ(CKTcapPrecision(batch.c), mode);
    RecordingSink sink;
    EXPECT_EQ(CKTcapWriteProbes(batch.c, &sink), 0);
    ASSERT_EQ(sink.writes.size(), 3u);
    EXPECT_EQ(std::get<0>(sink.writes[0]), 5);
    EXPECT_NEAR(std::get<1>(sink.writes[0]), 2e-3, 1e-18);
    EXPECT_EQ(std::get<0>(sink.writes[1]), 2);
    EXPECT_NEAR(std::get<1>(sink.writes[1]), -1e-3, 1e-18) << "a coefficient of -1 negates the current";
    EXPECT_EQ(std::get<0>(sink.writes[2]), 3);
    EXPECT_NEAR(std::get<1>(sink.writes[2]), 1.5 * 1e-3 * 0.5, 1e-18) << "G (V1 - V2) times the coefficient";
  }
}

TEST(BatchProbeOutput, ProbeChangesTakeEffectAtTheNextWrite) {
  ProbedBatch batch(PrecisionDouble);
  RecordingSink first;
  CKTcapWriteProbes(batch.c, &first);
  ASSERT_EQ(first.writes.size(), 3u);
  // Clearing the capacitor's probes reaches the run-time records at the next write.
  ASSERT_EQ(CKTcapSetCoefficient(batch.c, batch.capacitor, -1, 0.0), 0);
  EXPECT_EQ(CKTcapSetupData(batch.c)->integratorProbes[0].probeIndex, 5);
  RecordingSink second;
  CKTcapWriteProbes(batch.c, &second);
  ASSERT_EQ(second.writes.size(), 1u);
  EXPECT_EQ(std::get<0>(second.writes[0]), 3);
  EXPECT_EQ(CKTcapSetupData(batch.c)->integratorProbes[0].probeIndex, -1);
  EXPECT_FALSE(CKTcapSetupData(batch.c)->probesChanged);
}

// Probe settings are kept for probed elements only: the unprobed ones before,
// between and after them write nothing, whether a probe is set before or
// after later elements are registered.
TEST(BatchProbeOutput, OnlyProbedConductancesWriteInListOrder) {
  struct Case {
    const char* label;
    int count;
    std::vector<int> probed; // in list order
    bool probeAfterRegistering;
  };
  const Case cases[] = {
      {"none", 3, {}, false},
      {"the middle one", 3, {1}, false},
      {"the middle one, set after all are registered", 3, {1}, true},
      {"first and last", 4, {0, 3}, false},
      {"first and last, set after all are registered", 4, {0, 3}, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    BatchTestCircuit c(2);
    c.options().capLongPrec = 0;
    std::vector<int> handles;
    auto probe = [&](int k) { ASSERT_EQ(CKTcapSetCoefficient(c, handles[k], 10 + k, 1.0), 0); };
    for (int k = 0; k < t.count; ++k) {
      handles.push_back(-1);
      devif_AddConductance(c, 1, 2, 1e-3 * (k + 1), &handles.back(), "g");
      if (!t.probeAfterRegistering && std::find(t.probed.begin(), t.probed.end(), k) != t.probed.end())
        probe(k);
    }
    if (t.probeAfterRegistering)
      for (int k : t.probed)
        probe(k);
    CKTcapBuild(c, false);
    c.sizeStates();
    c->solution[1] = 2.0L;
    c->solution[2] = 1.0L;
    RecordingSink sink;
    CKTcapWriteProbes(c, &sink);
    ASSERT_EQ(sink.writes.size(), t.probed.size());
    for (std::size_t i = 0; i < t.probed.size(); ++i) {
      EXPECT_EQ(std::get<0>(sink.writes[i]), 10 + t.probed[i]);
      EXPECT_DOUBLE_EQ(std::get<1>(sink.writes[i]), 1e-3 * (t.probed[i] + 1));
    }
  }
}

TEST(BatchProbeOutput, ManyValuesArriveInRunsInOrder) {
  BatchTestCircuit c(2);
  c.options().capLongPrec = 0;
  constexpr int kCount = 600;
  for (int k = 0; k < kCount; ++k) {
    int handle = -1;
    devif_AddConductance(c, 1, 2, 1e-3 * (k + 1), &handle, "g");
    ASSERT_EQ(CKTcapSetCoefficient(c, handle, 10 + k, 1.0), 0);
  }
  CKTcapBuild(c, false);
  c.sizeStates();
  c->solution[1] = 2.0L;
  c->solution[2] = 1.0L;
  RunRecordingSink sink;
  CKTcapWriteProbes(c, &sink);
  ASSERT_EQ(sink.writes.size(), static_cast<std::size_t>(kCount));
  for (int k = 0; k < kCount; ++k) {
    EXPECT_EQ(std::get<0>(sink.writes[k]), 10 + k);
    EXPECT_DOUBLE_EQ(std::get<1>(sink.writes[k]), 1e-3 * (k + 1)) << "G (V1 - V2) of conductance " << k;
  }
  EXPECT_GT(sink.runs.size(), 1u);
  EXPECT_LT(sink.runs.size(), 10u) << "values go in runs, not one call each";
}

// A sink with a row: outputs 5 and 3 have places (3 negated), output 2 none.
class RowSink : public RecordingSink {
public:
  std::uint64_t rowLayout() const override { return layout; }
  std::uint64_t beginRowPlaces() override {
    ++begun;
    return ++layout;
  }
  bool rowPlace(int index, ProbeRowPlace* place) override {
    if (index != 5 && index != 3)
      return false;
    *place = ProbeRowPlace{index == 5 ? 0u : 1u, index == 3 ? 1u : 0u};
    return true;
  }
  double* row() override { return values; }
  void rowWritten() override { ++rowsWritten; }

  std::uint64_t layout = 7;
  int begun = 0;
  int rowsWritten = 0;
  double values[2] = {0.0, 0.0};
};

// Placed values go into the row, the others by index; the probes are placed
// once per layout and again after a probe change; without the states no
// capacitor value can be stored, so every value goes by index.
TEST(BatchProbeOutput, PlacedValuesGoIntoTheRowOncePlaced) {
  ProbedBatch batch(PrecisionDouble);
  RowSink sink;
  for (int point = 0; point < 2; ++point) {
    SCOPED_TRACE(point);
    sink.values[0] = sink.values[1] = 0.0;
    sink.writes.clear();
    CKTcapWriteProbes(batch.c, &sink);
    EXPECT_EQ(sink.begun, 1) << "placed at the first point only";
    EXPECT_EQ(sink.rowsWritten, point + 1);
    EXPECT_NEAR(sink.values[0], 2e-3, 1e-18);
    EXPECT_NEAR(sink.values[1], -(1.5 * 1e-3 * 0.5), 1e-18) << "a negated place takes the value negated";
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(std::get<0>(sink.writes[0]), 2);
    EXPECT_NEAR(std::get<1>(sink.writes[0]), -1e-3, 1e-18);
  }
  sink.layout = 20;
  CKTcapWriteProbes(batch.c, &sink);
  EXPECT_EQ(sink.begun, 2) << "a new layout places the probes again";
  ASSERT_EQ(CKTcapSetCoefficient(batch.c, batch.conductance, -1, 0.0), 0);
  sink.values[1] = 0.0;
  CKTcapWriteProbes(batch.c, &sink);
  EXPECT_EQ(sink.begun, 3) << "a probe change places the probes again";
  EXPECT_EQ(sink.values[1], 0.0) << "an unprobed conductance stores nothing";

  double* states = batch.c->states[0];
  batch.c->states[0] = nullptr;
  sink.writes.clear();
  sink.values[0] = 0.0;
  const int rowsBefore = sink.rowsWritten;
  CKTcapWriteProbes(batch.c, &sink);
  batch.c->states[0] = states;
  EXPECT_EQ(sink.rowsWritten, rowsBefore) << "no row written when a placed value cannot be";
  EXPECT_EQ(sink.values[0], 0.0);
}

} // namespace
