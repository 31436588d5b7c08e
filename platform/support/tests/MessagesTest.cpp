// Formatting with typed arguments, capturing the default message handler, and
// the named hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/support/AutoFunc.h"
#include "platform/support/MessageHandler.h"

namespace {

// Compares formatted text with a table of expected strings, sends messages through handlers
// installed as the default, writes to a stream, and runs functions registered under a hook name.
// In the handler tests the receiving object is declared before the ScopedDefaultMessageHandler
// that points to it, so it outlives its time as the default. The hook tests share two globals that
// countingHook writes, so they set the count back to 0 before they begin.
struct FormatCase {
  const char* format;
  std::vector<PrintfArg> args;
  const char* expected;
};

TEST(PrintfBuf, FormatsEachConversionWithItsArgumentKind) {
  // A star takes its number from the arguments: {4, 9} pads 9 to four columns, and a width of -4
  // pads on the right instead. A precision of -1 counts as none given, so 2.5 prints with six
  // decimals. An argument of another kind is converted, as 2.9 to 2 under %d.
  const FormatCase cases[] = {
      {"Loading device '%s': %s", {"Res", "bad"}, "Loading device 'Res': bad"},
      {"%d\t%d\t%.16g\n", {1, 2, 1.0 / 3}, "1\t2\t0.3333333333333333\n"},
      {"%5.2f|%-4d|%03d", {3.14159, 7, 5}, " 3.14|7   |005"},
      {"%I64x %llx", {255, 16}, "ff 10"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"missing: [%s] [%d]", {}, "missing: [] [0]"},
      {"%*d", {4, 9}, "   9"},
      {"%*d|", {-4, 9}, "9   |"},
      {"%.*f|%.*f", {2, 2.5, -1, 2.5}, "2.50|2.500000"},
      {"%.f", {2.5}, "2"},
      {"%s", {42}, "42"},
      {"%d", {2.9}, "2"},
      {"%g", {3}, "3"},
      {"%Lg", {1.5L}, "1.5"},
      {"trailing %", {}, "trailing %"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(PrintfBuf::printf(c.format, c.args.data(), c.args.size()), c.expected) << c.format;
}

TEST(MessageHandler, DefaultHandlerCanBeCapturedAndRestored) {
  StringMessageHandler capture;
  {
    ScopedDefaultMessageHandler scope(&capture);
    qz_printf("*** ERROR *** Loading %s: %s\n", "x.so", "Bad device interface");
    qz_error("code %d", 25);
    sp_GetDefaultMessageHandler()->warning("w%s", "1");
  }
  // The capture adds no line ends of its own, so "code 25" and "w1" run together.
  EXPECT_EQ(capture.text(), "*** ERROR *** Loading x.so: Bad device interface\ncode 25w1");
  EXPECT_NE(sp_GetDefaultMessageHandler(), &capture);
}

std::string contentsOf(FILE* file) {
  // A stream that was just written needs a repositioning call before it may be read.
  std::rewind(file);
  std::string text;
  // An int keeps EOF apart from a byte of value 255.
  for (int c; (c = std::fgetc(file)) != EOF;)
    text += static_cast<char>(c);
  return text;
}

TEST(ConsoleMessageHandler, ErrorsAndWarningsAreWholeLinesOnTheErrorStream) {
  FILE* output = std::tmpfile();
  FILE* errors = std::tmpfile();
  ASSERT_TRUE(output && errors);
  {
    ConsoleMessageHandler console(output, errors);
    ScopedDefaultMessageHandler scope(&console);
    qz_error("Loading device '%s': %s", "A", "Bad device interface");
    qz_error("Loading device '%s': %s", "B", "Library already loaded");
    sp_GetDefaultMessageHandler()->warning("ends its own line\n");
    // An empty message leaves no blank line on the error stream.
    sp_GetDefaultMessageHandler()->error("");
    qz_printf("plain %s", "text");
    sp_GetDefaultMessageHandler()->info(" and more");
  }
  EXPECT_EQ(contentsOf(errors), "Loading device 'A': Bad device interface\n"
                                "Loading device 'B': Library already loaded\n"
                                "ends its own line\n");
  EXPECT_EQ(contentsOf(output), "plain text and more") << "plain text is written as given";
  std::fclose(output);
  std::fclose(errors);
}

TEST(MessageHandler, FormattedTextToAFile) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  qz_fprintf(file, "%d\t%d\t%.16g\n", 1, 2, 0.5);
  // A null stream drops the text without failing.
  qz_fprintf(nullptr, "dropped %s", "text");
  EXPECT_EQ(contentsOf(file), "1\t2\t0.5\n");
  std::fclose(file);
}

int hookCalls = 0;
void* hookArgument = nullptr;
void countingHook(void* arg) {
  ++hookCalls;
  hookArgument = arg;
}

TEST(AutoFunc, RunsFunctionsOfTheNamedHookOnlyWhileRegistered) {
  hookCalls = 0;
  int value = 1;
  {
    AutoFunc registration("TestHookA", countingHook, "countingHook");
    executeAutoFunction("testhooka", &value); // hook names ignore case
    executeAutoFunction("OtherHook", nullptr);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookArgument, &value);
    executeAutoFunction("TestHookA", nullptr);
    EXPECT_EQ(hookArgument, nullptr);
  }
  // The registration ended with the block, so the count stays at the 2 reached inside it.
  executeAutoFunction("TestHookA", &value);
  EXPECT_EQ(hookCalls, 2);
}

TEST(AutoFunc, NullHookNamesNone) {
  hookCalls = 0;
  AutoFunc nameless(nullptr, countingHook, "nameless");
  AutoFunc named("TestHookB", countingHook, "named");
  // A null name matches nothing, not even the function registered under a null name.
  executeAutoFunction(nullptr);
  EXPECT_EQ(hookCalls, 0);
  executeAutoFunction("TestHookB");
  EXPECT_EQ(hookCalls, 1);
}

} // namespace
