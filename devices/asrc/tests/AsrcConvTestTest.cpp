// The arbitrary source's convergence test: the predicted move against its
// tolerance, which instances it skips, the stop at a model's first failure,
// linked sources judged on their sum, and the registry of tracked quantities.
#include <gtest/gtest.h>

#include "kernel/OptionBlock.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

namespace {

using asrc_test::AsrcCircuit;

class AsrcConvergence : public ::testing::Test {
protected:
  AsrcConvergence() {
    c.options().reltol = 1e-3;
    c.options().reltolmin = 1.0;
    c.options().pointTol = 0.0;
    c.options().vntol = 1e-6;
    c.options().abstol = 1e-12;
    a = c.node("a");
    b = c.node("b");
    // The sources read node a: a device connects it, as in any circuit.
    c.conductance("Ga", "a", "0", 1e-3);
  }
  // As a load leaves it: value, the variable's value and its derivative.
  void loaded(DEVinstance* instance, double value, double x, double derivative) {
    ASRCinstance& s = asrc(instance);
    s.lastValue = value;
    s.values.assign(1, x);
    s.derivatives.assign(1, derivative);
    s.bufferFormat = 0;
  }
  // Runs the test with the new solution value `x` of node a; the number of
  // instances counted as not converged.
  int test(double x, bool finalIteration = false, bool reportMode = false) {
    c->rhs[a] = x;
    c->nonConvergedCount = 0;
    ConvTestReport report{finalIteration, reportMode, -1};
    EXPECT_EQ(ASRC_dev.DEVconvTest(c->modelLists[c.database().findDevice("ASRC")], c, &report, c), OK);
    return c->nonConvergedCount;
  }
  AsrcCircuit c;
  int a = 0, b = 0;
};

// A prediction moving from 1.0 by 0.002 meets a tolerance of about 1.003e-3.
TEST_F(AsrcConvergence, PredictedMoveAgainstTheTolerance) {
  DEVinstance* v = c.source("B1", "b", "0", "v", "v(a)");
  ASSERT_EQ(c.setup(), OK);
  loaded(v, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(1.002), 1);
  EXPECT_NEAR(c->states[0][v->firstState + 2], 1.002, 1e-15) << "the reference magnitude";
  loaded(v, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(1.0009), 0);
  EXPECT_EQ(asrc(v).values.front(), 1.0009) << "the test takes the new value";
}

TEST_F(AsrcConvergence, SomeInstancesAreNeverTested) {
  std::vector<DEVinstance*> skipped = {c.source("B1", "b", "0", "q", "v(a)"), c.source("B2", "b", "0", "diff", "v(a)"),
                                       c.source("B3", "b", "0", "integ", "v(a)"),
                                       c.source("B4", "b", "0", "i", "5")};
  DEVinstance* quiet = c.source("B5", "b", "0", "i", "v(a)");
  c.set(quiet, "noconv", 1.0);
  skipped.push_back(quiet);
  ASSERT_EQ(c.setup(), OK);
  for (DEVinstance* s : skipped)
    loaded(s, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(100.0, true), 0);
}

TEST_F(AsrcConvergence, FirstFailureEndsTheModelOutsideTheFinalIteration) {
  DEVinstance* b1 = c.source("B1", "b", "0", "i", "v(a)");
  DEVinstance* b2 = c.source("B2", "0", "b", "i", "v(a)");
  ASSERT_EQ(c.setup(), OK);
  loaded(b1, 1.0, 1.0, 1.0);
  loaded(b2, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(2.0), 1);
  loaded(b1, 1.0, 1.0, 1.0);
  loaded(b2, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(2.0, true), 2) << "the final iteration tests every instance";
  loaded(b1, 1.0, 1.0, 1.0);
  loaded(b2, 1.0, 1.0, 1.0);
  EXPECT_EQ(test(2.0, false, true), 2) << "so does the report mode";
}

// Two current sources linked anti-parallel that nearly cancel are judged on
// their difference, not on the large common value.
TEST_F(AsrcConvergence, LinkedSourcesAreJudgedOnTheirSum) {
  DEVinstance* b1 = c.source("B1", "a", "b", "i", "100+v(a)");
  DEVinstance* b2 = c.source("B2", "b", "a", "i", "100");
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(asrc(b1).linkedInstances.size(), 1u);
  loaded(b2, 100.0, 0.0, 0.0);
  loaded(b1, 100.0, 0.0, 1.0);
  EXPECT_EQ(test(1e-4), 1) << "a move of 1e-4 against a sum near 0";
  AsrcCircuit single;
  DEVinstance* alone = single.source("B1", "a", "b", "i", "100+v(a)");
  ASSERT_EQ(single.setup(), OK);
  ASRCinstance& s = asrc(alone);
  s.lastValue = 100.0;
  s.values.assign(1, 0.0);
  s.derivatives.assign(1, 1.0);
  single->rhs[single.node("a")] = 1e-4;
  single->nonConvergedCount = 0;
  ConvTestReport report{false, false, -1};
  ASRC_dev.DEVconvTest(alone->model, single, &report, single);
  EXPECT_EQ(single->nonConvergedCount, 0) << "alone, the value 100 sets a loose tolerance";
}

TEST(AsrcConvSources, RegistryAndInternalNames) {
  AsrcCircuit c;
  DEVinstance* b = c.source("B1", "a", "0", "v", "1");
  ASRCconvSources& sources = asrc(b).convSources;
  sources.registerSource(c, "lim", 3);
  sources.registerSource(c, "lim", 3);
  EXPECT_EQ(sources.sourceCount(), 1);
  sources.registerSource(c, "lim", 4);
  EXPECT_EQ(sources.sourceCount(), 2);
  const char* stored = sources.entries.back().name;
  sources.updateSource(c, stored, 3, 2.5);
  sources.updateSource(c, stored, 3, 3.0);
  EXPECT_EQ(sources.entries.back().value, 3.0);
  EXPECT_EQ(sources.entries.back().delta, 0.5);
  sources.updateSource(c, stored, 9, 1.0); // unknown key: ignored
  YVector<const char*> names;
  ASSERT_EQ(ASRC_dev.DEVinternalNodeNames(c, b, &names), OK);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[0], "");
  EXPECT_STREQ(names[1], "lim_4");
  EXPECT_STREQ(names[2], "lim_3");
  DEVinstance* fresh = c.source("B2", "a", "0", "v", "1");
  ASSERT_EQ(ASRC_dev.DEVinternalNodeNames(c, fresh, &names), OK);
  EXPECT_EQ(names.size(), 1u);
}

} // namespace
