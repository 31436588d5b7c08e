// The script-function registry: registration by static records, argument
// checks against the registration, and the call convention.
#include "platform/results/ScriptFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_function_test {

// Joins its text argument's elements and appends the count of its optional
// numeric argument's elements.
FUNC_ERROR joinWords(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                     const ScpParseContext&, const FunctionRunTime&) {
  std::string joined;
  const char* const* words = args.getStrings(0);
  for (std::int64_t i = 0; i < args.getLength(0); ++i)
    joined += words[i];
  // The result provides two slots, the joined text and the count. Each is filled with an
  // ost_CopyString copy, because `joined` is a local that is gone once the function returns.
  char** slots = result->makeStrings(2);
  slots[0] = ost_CopyString(joined);
  // Null reals mean the optional second argument was left out, which gives "none"; three numbers
  // give "3".
  slots[1] = ost_CopyString(args.getReals(1) ? std::to_string(args.getLength(1)) : "none");
  return FUNC_OK;
}

FUNC_ERROR failWithMessage(const FuncArgs& args, FuncResult*, FuncInfo*, YRef<MessageHandler> messages,
                           const ScpParseContext&, const FunctionRunTime&) {
  // The return code says only that the call failed, so the reason has to go through the message
  // handler, which the caller reads separately.
  messages->error("The function '%s' is obsolete", args.getName());
  return FUNC_FAILED;
}

const argType kJoinTypes[kMostFunctionArgs] = {argText, argReal};
// The 1 and 2 bound the argument count: the text is required and the numbers may be left out, so
// calls with none or with three arguments are refused before joinWords runs.
FuncInfo joinInfo("_TestJoinWords", kJoinTypes, 1, 2, joinWords, FunctionOption{1, 0, 0});
// Statics in one source file are constructed from top to bottom, so joinInfo exists by the time
// this record registers it.
FuncDef joinDef(joinInfo);
FuncLoc joinLoc("_TestJoinWords", __FILE__, __LINE__, joinWords);

const argType kNoTypes[kMostFunctionArgs] = {argNone};
FuncInfo failInfo("_TestObsolete", kNoTypes, 0, 0, failWithMessage, FunctionOption{});
FuncDef failDef(failInfo);

struct Call {
  FUNC_ERROR code;
  std::vector<std::string> strings;
  std::string messages;
};

// Runs one call by name and gathers its code, text results and messages, so that a test can check
// all three together.
Call callFunction(const char* name, std::vector<ScriptValue> args) {
  // A fresh handler for each call keeps the messages of one case out of the next.
  auto handler = YRef<StringMessageHandler>::make();
  FuncResult result;
  Call call;
  call.code = ost_CallFunction(name, std::move(args), result, handler, ScpParseContext{});
  // A refused or failed call leaves no value, and `strings` then stays empty, which the refusal
  // cases check.
  if (result.hasValue())
    call.strings = result.strings();
  call.messages = handler->text();
  return call;
}

TEST(ScriptFunctionRegistry, CallsRegisteredFunctionWithItsArguments) {
  // The name is written in lower case on purpose: lookup ignores case. "ab" and "cd" join to
  // "abcd", and the three numbers are counted as "3".
  const Call call = callFunction("_testjoinwords", {ScriptValue::text({"ab", "cd"}), ScriptValue::numbers({1, 2, 3})});
  EXPECT_EQ(call.code, FUNC_OK);
  EXPECT_EQ(call.strings, (std::vector<std::string>{"abcd", "3"}));
  EXPECT_EQ(callFunction("_TestJoinWords", {ScriptValue::text({"x"})}).strings,
            (std::vector<std::string>{"x", "none"}));
  ASSERT_NE(ost_FindFunctionLocation("_TestJoinWords"), nullptr);
  EXPECT_STREQ(ost_FindFunctionLocation("_TestJoinWords")->file(), __FILE__);
  EXPECT_EQ(ost_FindFunctionLocation("_TestJoinWords")->function(), ost_FindFunction("_TestJoinWords")->function());
}

TEST(ScriptFunctionRegistry, RefusesCallsThatDoNotMatchTheRegistration) {
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      {"_TestNoSuchFunction", {}, "Unknown function '_TestNoSuchFunction'"},
      {"_TestJoinWords", {}, "Wrong number of arguments to function '_TestJoinWords'"},
      {"_TestJoinWords",
       {ScriptValue::text({"a"}), ScriptValue::numbers({1}), ScriptValue::numbers({2})},
       "Wrong number of arguments to function '_TestJoinWords'"},
      {"_TestJoinWords", {ScriptValue::numbers({1})}, "Argument 1 of function '_TestJoinWords' must be text"},
      {"_TestJoinWords", {ScriptValue::text({"a"}), ScriptValue::text({"b"})},
       "Argument 2 of function '_TestJoinWords' must be numeric"},
  };
  for (const auto& c : cases) {
    // The loop's cases are const, so the arguments are copied here and callFunction moves from its
    // own copy.
    const Call call = callFunction(c.name, c.args);
    EXPECT_EQ(call.code, FUNC_FAILED) << c.message;
    EXPECT_TRUE(call.strings.empty()) << c.message;
    EXPECT_NE(call.messages.find(c.message), std::string::npos) << call.messages;
  }
}

TEST(ScriptFunctionRegistry, FunctionFailureReachesTheCallerWithItsMessage) {
  const Call call = callFunction("_TestObsolete", {});
  EXPECT_EQ(call.code, FUNC_FAILED);
  EXPECT_NE(call.messages.find("The function '_TestObsolete' is obsolete"), std::string::npos);
}

TEST(ScriptFunctionRegistry, RegistrationLastsAsLongAsItsRecord) {
  const argType types[kMostFunctionArgs] = {argNone};
  {
    FuncInfo info("_TestScoped", types, 0, 0, failWithMessage, FunctionOption{});
    // Declared after `info` and so destroyed before it: the registration ends while the record it
    // points to is still alive. The lookup below returns the address of `info` itself, not of a
    // copy.
    FuncDef def(info);
    EXPECT_EQ(ost_FindFunction("_TestScoped"), &info);
  }
  EXPECT_EQ(ost_FindFunction("_TestScoped"), nullptr);
}

TEST(ScriptFunctionResult, ALaterResultReplacesTheEarlierOne) {
  FuncResult result;
  EXPECT_FALSE(result.hasValue());
  char** slots = result.makeStrings(2);
  // The second slot is left unfilled, so the change to reals also covers a text result that was
  // only partly written.
  slots[0] = ost_CopyString("kept?");
  double* reals = result.makeReals(1);
  reals[0] = 2.5;
  EXPECT_FALSE(result.isText());
  EXPECT_EQ(result.reals(), std::vector<double>{2.5});
}

} // namespace script_function_test
