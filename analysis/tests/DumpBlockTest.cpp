// Tests of the per-point output: the values written, the branch-current
// scaling, the clamping, the skipping of unresolvable time points, and the
// node values printed as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "analysis/reports/DumpBlock.h"
#include "analysis/newton/NewtonIteration.h"
#include "loadservices/LoadMode.h"
#include "analysis/tests/EngineFixture.h"
#include "analysis/tests/RecordingRunControl.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// 2 V over 1 kΩ: node "in" and the source's branch, solved.
struct SolvedCircuit {
  explicit SolvedCircuit(bool convInfo = false) {
    source = c.add("V", "v1", {"in", "0"}, 2.0);
    c.add("R", "r1", {"in", "0"}, 1e-3);
    c.options().outputConvInfo = convInfo;
    EXPECT_EQ(setupCircuit(c), OK);
    LoadMode mode(1, 1);
    NewtonControl control(100);
    EXPECT_EQ(NIiterate(c, mode, control, nullptr), OK);
  }
  int dump(RecordingRunControl& control) { return CKTdumpRealPoint(c, 0.0, control.runDesc(), 1, true, false); }
  std::string printed(bool nodesetForm) {
    std::FILE* file = std::tmpfile();
    CKTprintNodeValues(c, file, nodesetForm);
    std::rewind(file);
    char text[1000] = {};
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    return text;
  }
  EngineCircuit c;
  DEVinstance* source;
};

} // namespace

TEST(DumpBlock, WritesEveryNodeAndScalesBranchCurrentsByTheirMultiplier) {
  RecordingRunControl control;
  SolvedCircuit s;
  s.source->multiplier = 4.0;
  ASSERT_EQ(s.dump(control), OK);
  ASSERT_EQ(control.points.size(), 1u);
  EXPECT_EQ(control.points[0].values, (std::vector<double>{2.0, 4.0 * -2e-3}));
  EXPECT_EQ(s.c->sweepAnalysisType, 1);
}

// With several sources each branch is scaled by its own source's
// multiplier, the sources' names starting with either case.
TEST(DumpBlock, EachBranchIsScaledByItsOwnSourcesMultiplier) {
  EngineCircuit c;
  DEVinstance* first = c.add("V", "Va", {"a", "0"}, 1.0);
  DEVinstance* second = c.add("V", "vb", {"b", "0"}, 2.0);
  c.add("R", "ra", {"a", "0"}, 1e-3);
  c.add("R", "rb", {"b", "0"}, 1e-3);
  ASSERT_EQ(setupCircuit(c), OK);
  LoadMode mode(1, 1);
  NewtonControl newton(100);
  ASSERT_EQ(NIiterate(c, mode, newton, nullptr), OK);
  first->multiplier = 3.0;
  second->multiplier = 5.0;
  RecordingRunControl control;
  ASSERT_EQ(CKTdumpRealPoint(c, 0.0, control.runDesc(), 1, true, false), OK);
  ASSERT_EQ(control.points.size(), 1u);
  std::vector<double> values = control.points[0].values;
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<double>{5.0 * -2e-3, 3.0 * -1e-3, 1.0, 2.0}));
}

TEST(DumpBlock, ConvergenceInformationFollowsTheValues) {
  RecordingRunControl control;
  SolvedCircuit s(true);
  ASSERT_EQ(s.dump(control), OK);
  ASSERT_EQ(control.points[0].values.size(), 6u);
  EXPECT_EQ(control.points[0].values[2], s.c->convError[1]);
  EXPECT_EQ(control.points[0].values[4], s.c->convTolerance[1]);
  EXPECT_GT(control.points[0].values[4], 0.0);
}

// Values beyond the double range keep their sign; not-a-number is written as
// the largest positive double.
TEST(DumpBlock, ValuesOutsideTheDoubleRangeAreClamped) {
  RecordingRunControl control;
  SolvedCircuit s;
  struct Case {
    Real80 value;
    double written;
  } cases[] = {
      {std::numeric_limits<Real80>::infinity(), DBL_MAX},
      {-std::numeric_limits<Real80>::infinity(), -DBL_MAX},
      {std::numeric_limits<Real80>::quiet_NaN(), DBL_MAX},
      {1e4000L, DBL_MAX},
      {-1e4000L, -DBL_MAX},
      // Half a unit beyond the largest double rounds away, a little less
      // rounds to it, a value in range to the nearest double.
      {static_cast<Real80>(DBL_MAX) + std::ldexp(1.0L, 970), DBL_MAX},
      {-static_cast<Real80>(DBL_MAX) - std::ldexp(1.0L, 970), -DBL_MAX},
      {static_cast<Real80>(DBL_MAX) - std::ldexp(1.0L, 960), DBL_MAX},
      {1.0L + std::ldexp(1.0L, -60), 1.0},
      {-2.5L, -2.5},
  };
  for (const Case& k : cases) {
    s.c->solution[1] = k.value;
    control.points.clear();
    ASSERT_EQ(s.dump(control), OK);
    EXPECT_EQ(control.points[0].values[0], k.written);
  }
}

TEST(DumpBlock, TimePointsTooCloseForADoubleAxisAreSkipped) {
  for (bool noSkip : {false, true}) {
    RecordingRunControl control;
    SolvedCircuit s;
    s.c.options().noSkipPoints = noSkip;
    const Quad times[] = {1.0Q, 1.0Q + 1e-17Q, 1.0Q + 2e-17Q, 2.0Q, 0.0Q};
    for (Quad t : times) {
      *s.c->timeQuad = t;
      ASSERT_EQ(CKTdumpRealPoint(s.c, static_cast<double>(t), control.runDesc(), 2, false, false), OK);
    }
    std::vector<double> xs;
    for (const WrittenPoint& p : control.points)
      xs.push_back(p.x);
    // The restart at 0 is written although earlier points were later.
    EXPECT_EQ(xs, (noSkip ? std::vector<double>{1, 1, 1, 2, 0} : std::vector<double>{1, 2, 0}));
    EXPECT_EQ(warningTexts(s.c).size(), noSkip ? 0u : 1u);
  }
}

TEST(DumpBlock, WriteWithoutABufferGivesCode66) {
  RecordingRunControl control;
  control.throwBufferException = true;
  SolvedCircuit s;
  EXPECT_EQ(s.dump(control), E_WRITEDATAERROR);
}

// The node values print the converged solution, also in the incremental
// iteration, where the right-hand side holds the last increment.
TEST(DumpBlock, NodeValuesAsReportAndNodesetLines) {
  SolvedCircuit s;
  s.c->rhs[1] = 0.25;
  s.c.options().enableIncrementalIteration = 1;
  EXPECT_EQ(s.printed(true), ".nodeset\n+v(in)=2\n");
  EXPECT_EQ(s.printed(false), "in                            2\nv1#branch                     -2m\n");
}
