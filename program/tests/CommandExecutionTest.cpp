// executeCommand: the parse context it hands over, the error of the last
// text, nesting, the C locale, and the idle commands' hooks.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "program/CommandExecution.h"
#include "program/CommandQueue.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpCommand.h"

namespace {

// What a test command saw when it ran. Tests compare these records to check both the words and the
// parse context that executeCommand built.
struct Call {
  std::string words;
  std::string source;
  bool guiAction;
  bool commandExecutor;
};
// Handlers and tests share this list, so its order is the order in which commands ran. SetUp
// empties it before each test.
std::vector<Call> calls;

COMERROR record(int argc, char** argv, YRef<MessageHandler>, MessageHandler&, const ScpParseContext& context,
                LexArgs*) {
  std::string words;
  // argv[0] is included, so the command's name as typed leads the text. The quoted "b c" arrives
  // as one argument, but the joined text no longer shows where it began.
  for (int i = 0; i < argc; ++i)
    words += std::string(i ? " " : "") + argv[i];
  calls.push_back(Call{words, context.sourceName.str(), context.guiAction, context.commandExecutor});
  return 0;
}

COMERROR fail(int, char**, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&, LexArgs*) {
  messages.error("failed\n");
  return 1;
}

// Runs a failing command inside itself, then succeeds.
int nestedError = -1;
COMERROR outer(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  calls.push_back(Call{"outer begins", "", false, false});
  // The inner error goes to a variable of its own. The handler ignores it and returns 0, so the
  // test can tell the two results apart.
  executeCommand("TestFail", &nestedError, true, YString("inner"));
  calls.push_back(Call{"outer ends", "", false, false});
  return 0;
}

// These objects make the names known to the script processor, which finds them without regard to
// case: "testrecord" reaches record.
const ScpCommandDef kRecord("TestRecord", record, 8, SCP_HERE);
const ScpCommandDef kFail("TestFail", fail, 8, SCP_HERE);
const ScpCommandDef kOuter("TestOuter", outer, 8, SCP_HERE);

class CommandExecution : public ::testing::Test {
protected:
  void SetUp() override { calls.clear(); }
  StringMessageHandler messages;
  // Declared after messages because it holds its address: members are destroyed in reverse order,
  // so the capture ends first.
  ScopedDefaultMessageHandler capture{&messages};
};

TEST_F(CommandExecution, HandsTheTextWithItsSourceToTheScriptProcessor) {
  // No handler here returns -1, so a 0 afterwards proves that executeCommand wrote the result.
  int error = -1;
  EXPECT_TRUE(executeCommand("testrecord a \"b c\"", &error, true, YString("<console>")));
  EXPECT_EQ(error, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].words, "testrecord a b c");
  EXPECT_EQ(calls[0].source, "<console>");
  EXPECT_TRUE(calls[0].guiAction);
  EXPECT_TRUE(calls[0].commandExecutor);
  // Head 0 with tail -1 is the empty queue: running a text directly leaves nothing waiting there.
  EXPECT_EQ(processCommandQueue().head(), 0);
  EXPECT_EQ(processCommandQueue().tail(), -1);
}

TEST_F(CommandExecution, FailuresAreTheScriptProcessorsAndTheHandlers) {
  struct Case {
    const char* text;
    int error;
    const char* messages;
  };
  const Case cases[] = {
      {"TestFail", 1, "failed\n"},
      {"NoSuchCommand x", 1, "Unknown command 'NoSuchCommand'\n"},
      {"TestRecord", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SetUp runs once for the whole table, so each case must drop the messages of the one before.
    messages.clear();
    int error = -1;
    EXPECT_EQ(executeCommand(c.text, &error, false, YString()), c.error == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(messages.text(), c.messages);
  }
}

TEST_F(CommandExecution, ANestedCommandCompletesFirstAndLeavesTheOuterResult) {
  int error = -1;
  EXPECT_TRUE(executeCommand("TestOuter", &error, false, YString("outer")));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(nestedError, 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].words, "outer begins");
  EXPECT_EQ(calls[1].words, "outer ends");
  // The inner failure stays in the handler's text even though the outer command succeeds.
  EXPECT_EQ(messages.text(), "failed\n");
}

TEST_F(CommandExecution, CommandsRunUnderTheCLocale) {
  // A locale with a decimal comma, where the machine has one.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    std::setlocale(LC_ALL, "C.UTF-8");
  int error = -1;
  executeCommand("TestRecord", &error, false, YString());
  // A null locale only queries the setting. A process starts in "C", so without the change above
  // this check would prove nothing.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

std::vector<std::string> hooksFired;
void postCli(void*) { hooksFired.push_back("PostCli"); }
void preCli(void*) { hooksFired.push_back("PreCli"); }

TEST_F(CommandExecution, IdleCommandsFireTheirHooksWhateverTheArguments) {
  const AutoFunc post("PostCli", postCli, "testPostCli");
  const AutoFunc pre("PreCli", preCli, "testPreCli");
  hooksFired.clear();
  int error = -1;
  EXPECT_TRUE(executeCommand("_EnterIdle", &error, false, YString()));
  // The extra words and the "?" are ignored here, whereas _SetConfigLocation answers "?" with its
  // usage and fails.
  EXPECT_TRUE(executeCommand("_ExitIdle some words ?", &error, false, YString()));
  EXPECT_EQ(hooksFired, (std::vector<std::string>{"PostCli", "PreCli"}));
}

} // namespace
