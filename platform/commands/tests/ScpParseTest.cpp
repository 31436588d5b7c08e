// The script processor: word splitting, dispatch to registered handlers,
// unknown commands and the overall result of a text of several lines.
#include "platform/commands/ScpInterface.h"
#include "platform/commands/ScpParse.h"
#include "platform/commands/ScpRegistry.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// Shared by the tests of this file, so it must be emptied before each check of what ran; parse
// does that, while direct calls through ScpInterface need their own clear.
std::vector<std::vector<std::string>> calls;
// Holds the context of the latest call and is not reset by parse.
ScpParseContext lastContext;

// Records the words and context of each call, so tests can see what was dispatched. A first
// argument of "fail" makes it return 1, which gives tests a command that fails on demand.
COMERROR recordCall(int argc, char** argv, YRef<MessageHandler> ref, MessageHandler& messages,
                    const ScpParseContext& context, LexArgs*) {
  // The handle and the plain reference must lead to the same message handler.
  EXPECT_EQ(ref.get(), &messages);
  calls.emplace_back(argv, argv + argc);
  lastContext = context;
  return argc > 1 && std::string(argv[1]) == "fail" ? 1 : 0;
}

// Both commands share one handler and differ in their flags: 8 contains the bit that
// getRemoteCommands looks for, 1 does not. As static objects they are registered before the tests
// run.
ScpCommandDef testCommand("_TestRecord", recordCall, 8, SCP_HERE);
ScpCommandDef localCommand("_TestLocal", recordCall, 1, SCP_HERE);

int parse(const std::string& text, StringMessageHandler& messages, ScpParseContext context = {}) {
  calls.clear();
  std::istringstream stream(text);
  return scp_Parse(stream, messages, context);
}
} // namespace

// In the "say" case, the three quotes at the end are read as a doubled quote, which leaves one in
// the word, and then the closing quote. The case with "" shows that an empty quoted word is kept,
// while a line of blanks alone gives no words.
TEST(ScpSplitWords, BlanksSeparateAndQuotesGroup) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"Run a.cir", {"Run", "a.cir"}},
      {"Run  \"my file.cir\"  out.raw", {"Run", "my file.cir", "out.raw"}},
      {"say \"he said \"\"hi\"\"\"", {"say", "he said \"hi\""}},
      {"a\"b c\"d", {"ab cd"}},
      {"open \"unterminated rest", {"open", "unterminated rest"}},
      {"empty \"\" word", {"empty", "", "word"}},
      {"crlf\r", {"crlf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(scp_SplitWords(c.line), c.words) << c.line;
}

TEST(ScpParse, DispatchesEachLineToItsHandlerIgnoringCase) {
  StringMessageHandler messages;
  ScpParseContext context;
  context.sourceName = "<console>";
  context.guiAction = true;
  // The empty line in the middle is skipped, so three lines give two calls.
  EXPECT_EQ(parse("_testrecord one \"two three\"\n\n_TESTLOCAL\n", messages, context), 0);
  ASSERT_EQ(calls.size(), 2u);
  // The handler sees the name as typed, not as registered.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"_testrecord", "one", "two three"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"_TESTLOCAL"}));
  EXPECT_EQ(lastContext.sourceName, YString("<console>"));
  EXPECT_TRUE(lastContext.guiAction);
  // The test left context.messages null; the parser filled it in for the handler.
  EXPECT_EQ(lastContext.messages, &messages);
  EXPECT_EQ(messages.text(), "");
}

TEST(ScpParse, AFailingLineFailsTheTextButLaterLinesStillRun) {
  StringMessageHandler messages;
  // The result stays 1 although the last line succeeds.
  EXPECT_EQ(parse("_TestRecord fail\n_TestRecord ok\n", messages), 1);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(parse("NoSuchCommand x\n", messages), 1);
  // parse emptied the record first, so this shows that no handler ran for the unknown name.
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(messages.text().find("Unknown command 'NoSuchCommand'"), std::string::npos);
}

TEST(ScpRegistry, FindsSortsAndForgetsCommands) {
  EXPECT_EQ(scp_FindCommand("_TESTRECORD"), &testCommand);
  EXPECT_EQ(scp_FindCommand(nullptr), nullptr);
  {
    // Registered last, yet expected first in the sorted list. Its destructor at the end of the
    // block removes it again, which the lookup after the block confirms.
    ScpCommandDef temporary("_TestAaa", recordCall, 8, SCP_HERE);
    auto all = scp_Commands();
    // Only relative positions are compared, so other commands registered in the process do not
    // disturb the test.
    auto at = [&](const ScpCommandDef* c) { return std::find(all.begin(), all.end(), c) - all.begin(); };
    EXPECT_LT(at(&temporary), at(&localCommand));
    EXPECT_LT(at(&localCommand), at(&testCommand));
  }
  EXPECT_EQ(scp_FindCommand("_TestAaa"), nullptr);
}

TEST(ScpInterface, ListsRemoteCommandsAndRunsThem) {
  ScpInterface scp;
  YList<RemoteCommandInfo> list;
  ASSERT_TRUE(scp.getRemoteCommands(&list));
  bool sawRemote = false, sawLocal = false;
  // The list may hold further commands with the flag, so it is searched for the two names instead
  // of being compared as a whole.
  for (const RemoteCommandInfo& info : list) {
    sawRemote |= info.name == YString("_TestRecord");
    sawLocal |= info.name == YString("_TestLocal");
  }
  EXPECT_TRUE(sawRemote);
  EXPECT_FALSE(sawLocal);
  EXPECT_FALSE(scp.getRemoteCommands(nullptr));

  StringMessageHandler messages;
  // runRemoteCommand takes no message handler and uses the default one, so the test puts its own
  // in that place.
  ScopedDefaultMessageHandler capture(&messages);
  calls.clear();
  EXPECT_TRUE(scp.runRemoteCommand("_TestRecord", "a \"b c\"", true, true, false));
  // The argument text went through the word splitter, so the quoted part arrives as one word.
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"_TestRecord", "a", "b c"}));
  EXPECT_TRUE(lastContext.guiAction);
  EXPECT_FALSE(scp.runRemoteCommand("_TestRecord", "fail", false, true, false));
}
