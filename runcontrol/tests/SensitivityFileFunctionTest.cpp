// "CreateSensitivityFile" writes the circuit's random variables with the
// merit values a script gives, numbered as cases from 1, under the analysis
// and merit name it is given ("tran" and none by default); the file reads
// back as a sensitivity data file.
#include <vector>

#include "runcontrol/tests/support/QueryCall.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "statistics/SensitivityFiles.h"

namespace sensitivity_file_function_test {

using SensitivityFileFunction = RunFixture;

TEST_F(SensitivityFileFunction, WritesTheVariablesWithTheGivenMeritValues) {
  EXPECT_FALSE(callQuery("CreateSensitivityFile", {reals({1}), texts({"x.qzmsw"})}).hasValue) << "no circuit";
  ASSERT_EQ(run(requestFor("sens", "sensitivity of a divider\n"
                                   "V1 in 0 dc 1\n"
                                   "R1 in out {1k*gauss(0.03)}\n"
                                   "R2 out 0 {3k*gauss(0.03)}\n"
                                   ".dc V1 1 1 1 SWEEP sens\n")),
            RunCompleted);
  const struct {
    std::vector<ScriptValue> args;
    const char* name;
    const char* expression;
  } cases[] = {
      {{reals({0.75, 0.74, 0.76}), texts({files.path("named.qzmsw")}), texts({"dc", "v(out)"})}, "dc", "v(out)"},
      {{reals({0.75, 0.74, 0.76}), texts({files.path("plain.qzmsw")})}, "tran", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryAnswer answer = callQuery("CreateSensitivityFile", c.args);
    ASSERT_EQ(answer.reals, std::vector<double>{1});
    std::vector<MeritFunctionDef> merit;
    std::vector<RandomVarStep> steps;
    // The file is the run's own output: read back as the run's, not as its input.
    ASSERT_EQ(readSensitivityFile(YString(c.args[1].strings[0]), merit, steps, nullptr, {}, SensitivityFiles::Run),
              SensitivityReadResult::Read);
    EXPECT_EQ(steps.size(), 3u) << "nominal and the two resistors";
    ASSERT_EQ(merit.size(), 1u);
    EXPECT_EQ(merit[0].name.str(), c.name);
    EXPECT_EQ(merit[0].expression.str(), c.expression);
    ASSERT_TRUE(merit[0].results);
    ASSERT_EQ(merit[0].results->size(), 3u);
    EXPECT_EQ((*merit[0].results)[1].value, 0.74);
    EXPECT_EQ((*merit[0].results)[2].caseNumber, 3);
  }
  // A file that cannot be written gives 0.
  EXPECT_EQ(callQuery("CreateSensitivityFile", {reals({1}), texts({"/nonexistent/dir/f.qzmsw"})}).reals,
            std::vector<double>{0});
}

} // namespace sensitivity_file_function_test
