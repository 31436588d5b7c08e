// The floating-point test commands: the precision steps of 80-bit extended
// and binary128 arithmetic, and the results of computations that overflow,
// underflow, are invalid or divide by zero (faults masked).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpParse.h"

namespace floating_point_commands_test {

struct Outcome {
  int result;
  std::string output;   // through the default message handler
  std::string messages; // the command's own handler
};

Outcome execute(const std::string& line) {
  StringMessageHandler output;
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&output);
  std::istringstream text(line);
  const int result = scp_Parse(text, messages, ScpParseContext{&messages, YString("<console>")});
  return {result, output.text(), messages.text()};
}

// The lines for deltas 1 down to 2^-last, where 1 + delta is exact down to
// 2^-exact and rounds back to 1 below it, then the mindelta line.
std::string precisionSteps(int last, int exact) {
  std::string text;
  char line[100];
  for (int i = 0; i <= last; ++i) {
    const double delta = std::ldexp(1.0, -i);
    std::snprintf(line, sizeof line, "delta=%g, result=%g\n", delta, i <= exact ? delta : 0.0);
    text += line;
  }
  std::snprintf(line, sizeof line, "mindelta=%g\n", std::ldexp(1.0, -exact));
  return text + line;
}

TEST(FloatingPointCommands, PrecisionStepsOfExtendedAndQuad) {
  const Outcome extended = execute("_TestFP ignored words");
  EXPECT_EQ(extended.result, 0);
  EXPECT_EQ(extended.output, precisionSteps(66, 63));
  EXPECT_NE(extended.output.find("\nmindelta=1.0842e-19\n"), std::string::npos);

  const Outcome quad = execute("_testquadfp");
  EXPECT_EQ(quad.result, 0);
  EXPECT_EQ(quad.output, precisionSteps(132, 112));
  EXPECT_NE(quad.output.find("\nmindelta=1.92593e-34\n"), std::string::npos);
}

TEST(FloatingPointCommands, FaultingComputationsPrintTheirMaskedResults) {
  const struct {
    const char* line;
    const char* printed;
  } cases[] = {
      {"_TestFPE sinh", "result = inf\n"},     {"_TestFPE cosh", "result = inf\n"},
      {"_TestFPE pow", "result = inf\n"},      {"_TestFPE POW_UF", "result = 0\n"},
      {"_TestFPE", "result = inf\n"},          {"_TestFPE divide", "result = inf\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = execute(c.line);
    EXPECT_EQ(outcome.result, 0) << c.line;
    EXPECT_EQ(outcome.output, c.printed) << c.line;
  }
  for (const char* line : {"_TestFPE sqrt", "_TestFPE SQRT"}) {
    const Outcome invalid = execute(line);
    EXPECT_EQ(invalid.result, 0);
    EXPECT_NE(invalid.output.find("nan\n"), std::string::npos) << line << ": " << invalid.output;
  }
}

TEST(FloatingPointCommands, UsageAndTheQuietCommands) {
  const Outcome usage = execute("_TestFPE ?");
  EXPECT_EQ(usage.result, 1);
  EXPECT_EQ(usage.messages, "Usage:\n_TestFPE [<op>]");
  EXPECT_EQ(usage.output, "");

  for (const char* line : {"_TestAssert", "SimulatorFpe"}) {
    const Outcome quiet = execute(line);
    EXPECT_EQ(quiet.result, 0) << line;
    EXPECT_EQ(quiet.output + quiet.messages, "") << line;
  }
}

} // namespace floating_point_commands_test
