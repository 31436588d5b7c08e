// Merit functions of a netlist evaluated over the results of a real
// sensitivity run of a divider: one value per step with its case number, the
// steps being the divisions of an outer sweep job or the points of the
// analysis' own sweep.
#include <string>
#include <vector>

#include "platform/results/ResultStore.h"
#include "platform/results/VectorExpression.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "statistics/RandomVarTable.h"
#include "statistics/StoredResultEvaluation.h"

namespace merit_function_run_test {

// The evaluation in this process's result store, as the program's.
void evaluateHere(const YString& expression, const YString& group, int, std::vector<double>& values, const YString&,
                  YString&) {
  const ResultGroup* target = vec_FindGroup(group.isEmpty() ? vec_GetCurrentGroupName() : group);
  VectorValue result;
  if (target && vec_EvaluateExpression(*target, expression, result))
    for (const std::complex<double>& v : result.values)
      values.push_back(v.real());
}

class MeritFunctionRun : public RunFixture {
protected:
  StoredResultEvaluatorRegistration registration{evaluateHere};
};

// 1 V over R1 = 1k and R2 = 3k, each at +3 % in its own step: the output is
// 0.75 nominal, 3/4.03 with R1 raised and 3.09/4.09 with R2 raised.
double expectedOutput(const YString& stepName) {
  if (stepName.str().find("R1") != std::string::npos)
    return 3.0 / 4.03;
  if (stepName.str().find("R2") != std::string::npos)
    return 3.09 / 4.09;
  return 0.75;
}

TEST_F(MeritFunctionRun, PerCaseValuesOfADivider) {
  struct Case {
    const char* analysis;
    bool direct;
  };
  const Case cases[] = {{".dc V1 1 1 1 SWEEP sens", false}, {".dc V1 1 1 1 sens", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.analysis);
    const std::string netlist = std::string("divider\nV1 in 0 dc 1\nR1 in out {1k*gauss(0.03)}\n"
                                            "R2 out 0 {3k*gauss(0.03)}\n.merit divider {v(out)*2}\n"
                                            ".MERIT other {v(out)}\n.merit Divider \"v(in) - v(out)\"\n") +
                                c.analysis + "\n";
    ASSERT_EQ(run(requestFor("divider", netlist)), 0) << messages.text() << console;
    RandomVarTable* table = CKTgetRandomVarTable(getCurrentSimulation()->getCircuit());
    ASSERT_EQ(table->stepCount(), 3);
    ASSERT_EQ(table->countMeritFunctions("DIVIDER"), 2);
    StringMessageHandler errors;
    // Evaluated in the run's group, whichever group is current.
    const YString group = vec_GetCurrentGroupName();
    YString other;
    vec_MakeGroup("other", "op", &other, 9, AnalysisInfo());
    ASSERT_EQ(vec_GetCurrentGroupName(), other);
    EXPECT_TRUE(table->evaluateMeritFunctions(group, "divider", nullptr, 3,
                                              YRef<MessageHandler>::unowned(&errors), false, c.direct));
    EXPECT_EQ(errors.text(), "");
    const std::vector<MeritFunctionDef>& merits = table->meritFunctions();
    ASSERT_EQ(merits.size(), 3u);
    EXPECT_TRUE(merits[1].results->empty()) << "another identifier";
    for (std::size_t m : {0u, 2u}) {
      ASSERT_EQ(merits[m].results->size(), 3u) << m;
      for (int k = 0; k < 3; ++k) {
        const MeritResult result = (*merits[m].results)[static_cast<std::size_t>(k)];
        const int step = table->caseToStep(result.caseNumber);
        ASSERT_GE(step, 0);
        EXPECT_EQ(step, k) << "in step order";
        const double out = expectedOutput(table->step(step)->name);
        EXPECT_NEAR(result.value, m == 0 ? 2 * out : 1 - out, 1e-12) << table->step(step)->name.str();
      }
    }
    destroyCurrentSimulation(false);
    vec_DestroyAllGroups();
  }
}

} // namespace merit_function_run_test
