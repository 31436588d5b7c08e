// The lossy line as a device: the classification of its models with their
// messages, the flag parameters and the "ic" vector, the DC operating point
// in both Newton forms, the growth and compaction of its history, the
// values one delay back, and the limits its time-step control sets.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "loadservices/TruncData.h"
#include "devices/load/ModeWord.h"
#include "devices/ltra/Ltra.h"
#include "devices/ltra/LtraKernels.h"
#include "devices/tests/DeviceJacobianHarness.h"

using passive_test::PassiveCircuit;

namespace {

using Params = std::initializer_list<std::pair<const char*, double>>;

DEVmodel* lineModel(PassiveCircuit& c, Params params) {
  DEVmodel* model = c.model(LTRA_dev.name, "lm");
  for (const auto& [keyword, value] : params)
    EXPECT_EQ(c.setModel(model, keyword, value), OK) << keyword;
  return model;
}

DEVinstance* addLine(PassiveCircuit& c, DEVmodel* model, std::initializer_list<const char*> nodes = {"a", "0", "b", "0"}) {
  return c.add(model, "o1", nodes);
}

int askModel(PassiveCircuit& c, DEVmodel* model, int id) {
  IFparamValue value;
  EXPECT_EQ(LTRA_dev.DEVmodAsk(c, model, id, &value, nullptr), OK);
  return value.integer();
}

LtraTimePoints& timePoints(PassiveCircuit& c, DEVmodel* model) { return *ltraTimePoints(c, model->type); }

TEST(LtraSetup, ModelsAreSortedIntoLineCases) {
  const struct {
    Params params;
    int lineCase;
    const char* message; // null: none
  } cases[] = {
      {{{"r", 1}, {"c", 1e-12}, {"len", 1}}, ltraRc, nullptr},
      {{{"l", 1e-9}, {"c", 1e-12}, {"len", 1}}, ltraLc, nullptr},
      {{{"r", 1}, {"l", 1e-9}, {"c", 1e-12}, {"len", 1}}, ltraRlc, nullptr},
      {{{"r", 1}, {"g", 1e-3}, {"len", 1}}, ltraRg, nullptr},
      {{{"r", 1}, {"c", 1e-12}}, 0, "Model 'lm': Lossy line length must be given"},
      {{{"r", 1}, {"l", 1e-9}, {"len", 1}}, ltraRl, "Model 'lm': RL line not supported"},
      {{{"r", 1}, {"l", 1e-9}, {"g", 1e-3}, {"c", 1e-12}, {"len", 1}}, 0,
       "Model 'lm': Nonzero G (except RG) line not supported yet"},
      {{{"c", 1e-12}, {"len", 1}}, 0, "Model 'lm': At least two of R,L,G,C must be specified and nonzero"},
      // A zero per-length value counts as missing: C / R would be infinite.
      {{{"r", 0}, {"c", 1e-12}, {"len", 1}}, 0, "Model 'lm': At least two of R,L,G,C must be specified and nonzero"},
      {{{"l", 1e-9}, {"c", 1e-12}, {"len", 0}}, 0, "Model 'lm': Lossy line length must be given"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message ? k.message : "no message");
    PassiveCircuit c;
    DEVmodel* m = lineModel(c, k.params);
    DEVinstance* o = addLine(c, m);
    const int result = c.setup();
    EXPECT_EQ(ltraModel(m).lineCase, k.lineCase);
    if (k.message) {
      EXPECT_NE(result, OK) << "the analysis does not start";
      EXPECT_EQ(c.errors(), std::vector<std::string>{k.message});
      EXPECT_EQ(ltraInstance(o).branch1, 0) << "no branch equations";
    } else {
      EXPECT_EQ(result, OK);
      EXPECT_TRUE(c.errors().empty());
      EXPECT_GT(ltraInstance(o).branch1, 0);
      EXPECT_EQ(c.node("o1#p2"), ltraInstance(o).branch2);
    }
  }
}

TEST(LtraSetup, FlagsAndTheirDefaults) {
  PassiveCircuit c;
  DEVmodel* m = lineModel(c, {{"l", 1e-9}, {"c", 1e-12}, {"len", 1}});
  addLine(c, m);
  ASSERT_EQ(c.setup(), OK);
  EXPECT_EQ(askModel(c, m, kLtraFlagBase + ltraNoControl), 1);
  EXPECT_EQ(askModel(c, m, kLtraFlagBase + ltraFullControl), 0);
  EXPECT_EQ(askModel(c, m, kLtraFlagBase + ltraStepLimit), 1);
  EXPECT_EQ(askModel(c, m, kLtraFlagBase + ltraQuadInterp), 1);
  EXPECT_EQ(askModel(c, m, kLtraParamLtra), 1);
  EXPECT_EQ(ltraModel(m).compactrel, c.options().reltol);

  for (bool explicitFlag : {false, true}) {
    PassiveCircuit compacting;
    compacting.options().tryToCompact = 1;
    DEVmodel* lm = lineModel(compacting, {{"l", 1e-9}, {"c", 1e-12}, {"len", 1}});
    if (explicitFlag)
      compacting.setModel(lm, "quadinterp", 1);
    addLine(compacting, lm);
    ASSERT_EQ(compacting.setup(), OK);
    EXPECT_EQ(ltraModel(lm).interpMode, explicitFlag ? ltraQuadInterp : ltraLinInterp);
    EXPECT_EQ(compacting.warnings().size(), explicitFlag ? 0u : 1u);
    if (!explicitFlag) {
      EXPECT_EQ(compacting.warnings()[0],
                "Lossy line model 'lm': Using linear interpolation because TRYTOCOMPACT option specified");
    }
  }
}

TEST(LtraSetup, TheIcVectorSetsVoltagesAndCurrentsInTurn) {
  PassiveCircuit c;
  DEVinstance* o = addLine(c, lineModel(c, {}));
  EXPECT_EQ(c.set(o, "ic", {1.0, 2.0}), OK);
  EXPECT_EQ(ltraInstance(o).v1, 1.0);
  EXPECT_EQ(ltraInstance(o).i1, 2.0);
  EXPECT_EQ(ltraInstance(o).v2, 0.0);
  EXPECT_EQ(c.set(o, "ic", {1.0, 2.0, 3.0, 4.0, 5.0}), E_BADPARM);
}

// An LC line joins its ports; an RC line is r len between p1 and p2, its
// negative terminals out of that row. Port 1's return is held at 0.5 V, so
// the two Newton forms must agree on the row that the stamps describe.
TEST(LtraOperatingPoint, DcRowsInTheStandardAndTheIncrementalForm) {
  for (int incremental : {0, 1}) {
    SCOPED_TRACE(incremental);
    PassiveCircuit c;
    c.options().enableIncrementalIteration = incremental;
    c.voltageSource("v1", "a", "0", 1.0);
    c.voltageSource("vx", "x", "0", 0.5);
    c.set(c.add("Resistor", "rl", {"b", "0"}), "r", 2.0);
    DEVinstance* o = addLine(c, lineModel(c, {{"r", 1}, {"c", 1e-12}, {"len", 2}}), {"a", "x", "b", "0"});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.askReal(o, "ip1"), 0.25, 1e-12);
    EXPECT_NEAR(c.askReal(o, "in1"), -0.25, 1e-12);
    EXPECT_NEAR(c.askReal(o, "ip2"), -0.25, 1e-12);
    EXPECT_NEAR(c.v("b"), 0.5, 1e-12);
    EXPECT_EQ(c.ask(o, "pos_node2").integer(), c.node("b"));
  }
  PassiveCircuit c;
  c.voltageSource("v1", "in", "0", 1.0);
  c.set(c.add("Resistor", "rs", {"in", "a"}), "r", 10.0);
  c.set(c.add("Resistor", "rl", {"b", "0"}), "r", 40.0);
  addLine(c, lineModel(c, {{"l", 1e-9}, {"c", 1e-12}, {"len", 1}}));
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_NEAR(c.v("a"), 0.8, 1e-12);
  EXPECT_NEAR(c.v("b"), 0.8, 1e-12);
}

TEST(LtraHarness, TheDcFormInEveryPrecision) {
  const std::vector<double> x = {0, 1.0, 0.4, 0.01, -0.02};
  std::vector<device_harness::Linearisation> results;
  for (int conv : {0, 3, 5}) {
    PassiveCircuit c(conv);
    addLine(c, lineModel(c, {{"r", 10}, {"g", 1e-2}, {"len", 1}}));
    ASSERT_EQ(c.setup(), OK);
    if (conv == 0)
      device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
    results.push_back(device_harness::linearise(c, x));
  }
  for (std::size_t k = 1; k < results.size(); ++k)
    for (std::size_t i = 0; i < results[0].matrix.size(); ++i)
      EXPECT_NEAR(results[k].matrix[i], results[0].matrix[i], 1e-15);
}

// Accepts a time point with the port quantities the solution holds.
void accept(PassiveCircuit& c, DEVmodel* model, double t) {
  c->time = t;
  ASSERT_EQ(LTRA_dev.DEVaccept(c, model, false, nullptr), OK);
}

TEST(LtraHistory, ListsGrowWithTheirContentsAndAResetEmptiesTheTimes) {
  PassiveCircuit c;
  DEVmodel* m = lineModel(c, {{"r", 1}, {"c", 1e-12}, {"len", 1}});
  DEVinstance* o = addLine(c, m);
  ASSERT_EQ(c.setup(), OK);
  c->mode = modeTransient;
  for (int k = 0; k <= 2048; ++k) {
    c->solution[c.node("a")] = k;
    accept(c, m, k * 1e-9);
  }
  LtraTimePoints& points = timePoints(c, m);
  EXPECT_EQ(points.lastIndex, 2048);
  EXPECT_EQ(points.capacity, 4096);
  EXPECT_EQ(ltraInstance(o).historySize, 4096);
  EXPECT_EQ(ltraModel(m).coeffListSize, 4096);
  EXPECT_EQ(ltraInstance(o).history->v1[1000], 1000.0);
  EXPECT_EQ(ltraInstance(o).history->v1[2048], 2048.0);
  EXPECT_EQ(points.times[2048], 2048e-9);
  ASSERT_EQ(LTRA_dev.DEVresetHistory(c, m, false), OK);
  EXPECT_EQ(points.lastIndex, -1);
}

TEST(LtraHistory, PointsOnAStraightLineAreCompacted) {
  PassiveCircuit c;
  c.options().tryToCompact = 1;
  DEVmodel* m = lineModel(c, {{"r", 1}, {"c", 1e-12}, {"len", 1}});
  addLine(c, m);
  ASSERT_EQ(c.setup(), OK);
  c->mode = modeTransient;
  for (int k = 0; k < 10; ++k) {
    c->solution[c.node("a")] = 0.5 * k;
    accept(c, m, k * 1e-9);
  }
  EXPECT_EQ(timePoints(c, m).lastIndex, 1);
  EXPECT_DOUBLE_EQ(timePoints(c, m).times[1], 9 * 1e-9);
  c->solution[c.node("a")] = 0; // a bend keeps the point
  accept(c, m, 10e-9);
  EXPECT_EQ(timePoints(c, m).lastIndex, 2);
}

// Stored points and their port-2 voltages written directly; the load at the
// first iteration of time t gives input1 = y0 v2(t - td) for an LC line.
struct DelayedLine {
  DelayedLine(double td, Params flags, std::vector<double> times, std::vector<double> v2) {
    // sqrt(l c) = td with z0 = 100 ohm.
    model = lineModel(c, {{"l", 100 * td}, {"c", td / 100}, {"len", 1}});
    for (const auto& [flag, value] : flags)
      c.setModel(model, flag, value);
    line = addLine(c, model);
    EXPECT_EQ(c.setup(), OK);
    LtraTimePoints& points = timePoints(c, model);
    points.lastIndex = static_cast<int>(times.size()) - 1;
    for (std::size_t k = 0; k < times.size(); ++k) {
      points.times[k] = times[k];
      ltraInstance(line).history->v2[k] = v2[k];
    }
  }
  double delayedV2(double t) {
    c->time = t;
    c->mode = modeTransient | initPredict;
    ltraModelPreload(c, ltraModel(model));
    LTRA_dev.DEVinstLoad(c, line, 0, &LTRA_dev);
    return ltraInstance(line).input1 / ltraModel(model).y0;
  }
  PassiveCircuit c;
  DEVmodel* model;
  DEVinstance* line;
};

TEST(LtraDelay, TheIntervalAndItsQuadraticWeights) {
  DelayedLine d(1e-9, {}, {0, 0.4e-9, 0.8e-9, 1.2e-9}, {0, 1, 4, 9});
  d.delayedV2(1.5e-9);
  const LTRAmodel& model = ltraModel(d.model);
  EXPECT_EQ(model.delayIndex, 1) << "0.5 ns lies in [0.4 ns, 0.8 ns]";
  double expected[3];
  ltraQuadWeights(0.5e-9, 0, 0.4e-9, 0.8e-9, expected);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(model.quadWeights[k], expected[k], 1e-12);
  // v2 = (t / 0.4 ns)^2 at the stored points: the quadratic is exact.
  EXPECT_NEAR(d.delayedV2(1.5e-9), 1.5625, 1e-12);
}

TEST(LtraDelay, MixedInterpolationFallsBackToLinearOutsideTheNeighbours) {
  // Values 0, 1, 0 at 0, 1 ns, 3 ns: the parabola through them is 1.125 at 1.5 ns.
  const struct {
    const char* flag;
    double value;
  } cases[] = {{"quadinterp", 1.125}, {"mixedinterp", 0.75}, {"lininterp", 0.75}};
  for (const auto& k : cases) {
    DelayedLine d(3e-9, {{k.flag, 1}}, {0, 1e-9, 3e-9}, {0, 1, 0});
    EXPECT_NEAR(d.delayedV2(4.5e-9), k.value, 1e-12) << k.flag;
  }
  // One stored point and a first step past the delay: that point's values.
  DelayedLine first(1e-9, {}, {0}, {0.3});
  EXPECT_NEAR(first.delayedV2(2e-9), 0.3, 1e-15);
}

// The step proposals of one truncation pass after points 0, 1 ns, 2 ns and
// the present time 2.5 ns.
struct TruncCase {
  const char* label;
  Params params;
  double slopeChange; // added to the present port-1 voltage: a wave that turns back
  double step;        // both proposals after the pass
};

TEST(LtraTimeStep, TheLimitsOfTheTruncationPass) {
  const double td = 1e-9; // l = 100 td, c = td / 100, len 1
  const TruncCase cases[] = {
      {"LC with the default step limit: one delay", {{"l", 1e-7}, {"c", 1e-11}, {"len", 1}}, 0, td},
      {"LC without step limit, straight waves: none", {{"l", 1e-7}, {"c", 1e-11}, {"len", 1}, {"nosteplimit", 1}}, 0,
       1e30},
      {"LC without step limit, a turn: one delay", {{"l", 1e-7}, {"c", 1e-11}, {"len", 1}, {"nosteplimit", 1}}, -3, td},
      {"RC: none", {{"r", 1}, {"c", 1e-11}, {"len", 1}}, 0, 1e30},
      {"RC with full control, no tolerance: halved", {{"r", 1}, {"c", 1e-11}, {"len", 1}, {"fullcontrol", 1}}, 0,
       0.75e30},
      {"RC with half control: the same", {{"r", 1}, {"c", 1e-11}, {"len", 1}, {"halfcontrol", 1}}, 0, 0.75e30},
      {"RLC without cut: one delay", {{"r", 10}, {"l", 1e-7}, {"c", 1e-11}, {"len", 1}, {"truncdontcut", 1}}, 0, td},
  };
  for (const TruncCase& k : cases) {
    SCOPED_TRACE(k.label);
    PassiveCircuit c;
    c.options().reltol = 0; // the error estimate's tolerance becomes 0
    c.options().abstol = 0;
    DEVmodel* m = lineModel(c, k.params);
    addLine(c, m);
    ASSERT_EQ(c.setup(), OK);
    c->mode = modeTransient;
    for (int j = 0; j < 3; ++j) {
      c->solution[c.node("a")] = j;
      accept(c, m, j * 1e-9);
    }
    c->time = 2.5e-9;
    c->solution[c.node("a")] = 2.5 + k.slopeChange;
    TruncData data;
    ASSERT_EQ(LTRA_dev.DEVtrunc(m, c, &data), OK);
    EXPECT_DOUBLE_EQ(data.limitedStep, k.step);
    EXPECT_DOUBLE_EQ(data.limitThreshold, k.step);
  }
  // An RLC line also keeps to the largest step its kernel h2 allows.
  PassiveCircuit c;
  DEVmodel* m = lineModel(c, {{"r", 100}, {"l", 1e-7}, {"c", 1e-11}, {"len", 1}});
  addLine(c, m);
  ASSERT_EQ(c.setup(), OK);
  c->mode = modeTransient;
  accept(c, m, 0);
  c->time = 0.5e-9;
  TruncData data;
  ASSERT_EQ(LTRA_dev.DEVtrunc(m, c, &data), OK);
  EXPECT_DOUBLE_EQ(data.limitedStep, std::min(td, ltraModel(m).maxSafeStep));
  EXPECT_LT(ltraModel(m).maxSafeStep, td) << "a lossy enough line to show the limit";
}

} // namespace
