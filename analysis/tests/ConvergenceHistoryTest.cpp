// Tests of the convergence report mode: the recorded history, its bound,
// the queries over it and the reports over the failure records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/CircuitStatistics.h"
#include "loadservices/LoadMode.h"
#include "analysis/reports/ConvergenceQueries.h"
#include "analysis/reports/ConvergenceReports.h"
#include "analysis/newton/ConvergenceRing.h"
#include "analysis/newton/ConvergenceTest.h"
#include "analysis/newton/NewtonIteration.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/setup/CircuitSetup.h"

using namespace engine_test;

namespace {

// A diode behind 1 MΩ from 100 V, solved with too few iterations: the last
// iteration fails, and the records of the report mode hold every test.
struct FailedSolve {
  explicit FailedSolve(bool report) {
    c.junctionBehindConductance(100.0, 1e-6);
    c.options().advConvReport = report;
    EXPECT_EQ(setupCircuit(c), OK);
    LoadMode mode(1, 1);
    NewtonControl control(4);
    result = NIiterate(c, mode, control, nullptr);
  }
  // One more test of the final kind whose only failure is node "a".
  void failNodeA(bool final) {
    const int a = c.node("a");
    for (int i = 0; i < c->nodeCount; ++i)
      c->rhs[i] = c->solution[i];
    c->rhs[a] = c->solution[a] + 1.0;
    LoadMode mode(1, 1);
    NIconvergenceTest(c, final, mode, c->statistics->totalIterations, false);
  }
  std::vector<std::string> strings(const YVector<YString>& list) {
    std::vector<std::string> out;
    for (const YString& s : list)
      out.push_back(s.c_str());
    return out;
  }
  EngineCircuit c;
  int result = 0;
};

} // namespace

TEST(ConvergenceHistory, RingsKeepAtMost1025Records) {
  ConvergenceRing<int> ring;
  for (int k = 0; k < 1100; ++k)
    ring.add(k);
  EXPECT_EQ(ring.size(), 1025u);
  EXPECT_EQ(ring.at(0), 1100 - 1025);
  EXPECT_EQ(ring.newest(), 1099);
}

TEST(ConvergenceHistory, QueriesOverTheReportMode) {
  FailedSolve s(true);
  ASSERT_EQ(s.result, E_ITERLIM);
  YVector<YString> names;
  CKTgetNodeConvItemNames(s.c, names);
  EXPECT_EQ(s.strings(names), (std::vector<std::string>{"0", "in", "a", "v1#branch"}));
  YVector<ConvItemHistoryRecord> rows;
  EXPECT_EQ(CKTgetNodeConvInfo(s.c, "a", rows), OK);
  // The node test runs from the second iteration on: iterations 2 to 4.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[2].converged);
  EXPECT_GT(rows[2].tol, 0.0);
  // The last iteration's test record, not its final-iteration record.
  YVector<YString> atIteration;
  CKTgetIterationNonConvergedNames(s.c, s.c->statistics->totalIterations, atIteration);
  EXPECT_EQ(s.strings(atIteration), (std::vector<std::string>{"a", "v1#branch"}));
  YVector<YString> failed;
  CKTgetLastNonConvergedNodes(s.c, failed);
  EXPECT_TRUE(failed.empty()); // the final-iteration record lists device failures only
  s.failNodeA(false);
  CKTgetLastNonConvergedNodes(s.c, failed);
  EXPECT_EQ(s.strings(failed), std::vector<std::string>{"a"});
  YVector<YRef<ConvFailEntry>> summary;
  CKTgetConvergenceSummary(s.c, summary);
  ASSERT_FALSE(summary.empty());
  bool foundA = false;
  for (const YRef<ConvFailEntry>& entry : summary)
    if (std::string(entry->name.c_str()) == "a") {
      foundA = true;
      EXPECT_EQ(entry->values.size(), 4u); // three tests of the solve, one more above
      EXPECT_FALSE(entry->flag); // the newest test failed
    }
  EXPECT_TRUE(foundA);
  YVector<ConvItemHistoryRecord> none;
  EXPECT_EQ(CKTgetInstanceNodeConvInfo(s.c, "nobody#x", none), E_NODEV);
}

TEST(ConvergenceHistory, NothingIsRecordedOutsideTheReportMode) {
  FailedSolve s(false);
  YVector<ConvItemHistoryRecord> rows;
  EXPECT_EQ(CKTgetNodeConvInfo(s.c, "a", rows), OK);
  EXPECT_TRUE(rows.empty());
  YVector<YString> names;
  CKTgetNodeConvItemNames(s.c, names);
  EXPECT_TRUE(names.empty());
}

// A failure of the last allowed iteration is recorded on the node; at the
// same attempt time it belongs to the final point.
TEST(ConvergenceHistory, ReportsOverTheFailureRecords) {
  FailedSolve s(false);
  s.failNodeA(true);
  YList<YString> table;
  CKTgetConvergenceInfo(s.c, table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(std::string(table.first().c_str()).substr(0, 23), "type;name;count;time (f");
  const std::string row = table.last().c_str();
  EXPECT_EQ(row.substr(0, 9), "node;a;1;");
  EXPECT_NE(row.find(";final;none;Op;none;conv"), std::string::npos) << row;
  YVector<YRef<ConvFailEntry>> finals;
  CKTlistFinalConvFailures(s.c, finals);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_STREQ(finals[0]->name.c_str(), "a");
  EXPECT_FALSE(finals[0]->numeric);

  std::FILE* file = std::tmpfile();
  CKTwriteConvergenceReport(s.c, file);
  std::rewind(file);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  EXPECT_NE(text.find("\nDevice/node name          Req. tol     Act. tol     Abs. value\n\nNode: a"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No convergence data available"), std::string::npos);
}

TEST(ConvergenceHistory, EmptyReports) {
  EngineCircuit c;
  YList<YString> table;
  CKTgetConvergenceInfo(c, table);
  EXPECT_TRUE(table.isEmpty());
  std::FILE* file = std::tmpfile();
  CKTwriteConvergenceReport(c, file);
  std::rewind(file);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  EXPECT_NE(text.find("\nNo convergence data available\n"), std::string::npos);
}
