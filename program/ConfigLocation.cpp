// The configuration location with its commands "_SetConfigLocation" and
// "_OptionsInitialised", its script function "GetSimConfigLoc", and the user
// options naming the process's folders.
#include "program/ConfigLocation.h"


#include "platform/support/ArgSwitch.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/DynamicFunctions.h"
#include "platform/support/PathNames.h"
#include "platform/support/StartupSettings.h"
#include "platform/support/Timers.h"
#include "platform/support/UserOptions.h"
#include "platform/results/ScriptFunction.h"
#include "platform/commands/ScpCommand.h"
#include "runcontrol/CommandUsage.h"

namespace {

// Keeps one configuration location and one level count for the process, both held in
// function-local statics and reached through accessors. The command and the startup path both
// store the location through setConfigLocation, but only the command then runs the ChangeConfigLoc
// script function. Scripts read the location back through GetSimConfigLoc. The constant objects at
// namespace scope define the options, commands and script function.
const MakeOption kScriptDir("ScriptDir", UserOptionType::String, "%QZDOCSPATH%/Scripts", 0, true);
const MakeOption kBIScriptDir("BIScriptDir", UserOptionType::String, "%SHAREPATH%/BiScript", 0, true);
const MakeOption kUserScriptDir("UserScriptDir", UserOptionType::String, "", 0, true);
const MakeOption kCachePathSymbols("CachePathSymbols", UserOptionType::Bool, "false", 0, true);

// The default folder is fetched on first use, so the location is valid even for a caller that runs
// before this file's own objects are constructed.
YString& location() {
  static YString current = sp_GetDefaultConfigFolder();
  return current;
}

// Nothing bounds the count: each raise needs its lower, and a lone lower gives -1.
int& level() {
  static int count = 0;
  return count;
}

// Removes one pair, and only when both ends have a quote: a single quote character stays as it is,
// while two quotes alone become the empty text.
YString stripQuotes(const YString& text) {
  const std::string& s = text.str();
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
    return YString(s.substr(1, s.size() - 2));
  return text;
}

constexpr const char* kLocationUsage = "<location>";

COMERROR setConfigLocationCommand(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages,
                                  const ScpParseContext&, LexArgs*) {
  const WordArray words(argc, argv);
  if (answerUsage(words, argv[0], kLocationUsage, messages))
    return 1;
  // No location at all is as bad as words that do not split.
  if (words.count() < 1) {
    reportBadArguments(argv[0], kLocationUsage, messages);
    return 1;
  }
  // Stored before the script function runs, so a script asking for the location there gets the new
  // one. Words after the first are ignored.
  setConfigLocation(words[0]);
  executeAutoFunction("ChangeConfigLoc");
  return 0;
}

COMERROR optionsInitialisedCommand(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&,
                                   LexArgs*) {
  static QzTimer timer("OptionsInitialised");
  QzTimerScope timed(timer);
  // PostInit2 runs after PostInit has returned, so it can build on what that one set up.
  executeAutoFunction("PostInit");
  executeAutoFunction("PostInit2");
  return 0;
}

FUNC_ERROR getSimConfigLoc(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                           const ScpParseContext&, const FunctionRunTime&) {
  result->makeStrings(1)[0] = ost_CopyString(location().str());
  return FUNC_OK;
}

const ScpCommandDef kSetConfigLocation("_SetConfigLocation", setConfigLocationCommand, 8, SCP_HERE);
const ScpCommandDef kOptionsInitialised("_OptionsInitialised", optionsInitialisedCommand, 8, SCP_HERE);

const argType kNoArgs[kMostFunctionArgs] = {argNone};
FuncInfo configLocInfo("GetSimConfigLoc", kNoArgs, 0, 0, getSimConfigLoc, FunctionOption{1, 0, 0});
const FuncDef kConfigLocDef(configLocInfo);
const FuncLoc kConfigLocLoc("GetSimConfigLoc", "program/ConfigLocation.cpp", __LINE__, getSimConfigLoc);

} // namespace

YString configLocation() { return location(); }

void setConfigLocation(const YString& newLocation) { location() = newLocation; }

int configLevel() { return level(); }
void raiseConfigLevel() { ++level(); }
void lowerConfigLevel() { --level(); }

// A given value wins even when it is empty: the startup setting is then not consulted and the
// location stays as it was. The same holds for a value of two quotes, which is empty once
// stripped.
void applyStartupConfigLocation(bool configGiven, const YString& configValue, int gui) {
  // Console runs and runs under a front end keep their locations apart.
  const YString chosen =
      configGiven ? configValue : cfgman_GetStartupSetting("Startup", gui < 0 ? "SimConfig" : "ConfigLoc");
  const YString stripped = stripQuotes(chosen);
  if (!stripped.isEmpty())
    setConfigLocation(stripped);
}

// Tells outside libraries which program they run in.
YString dyn_IdentifyBinary() { return YString("SIM"); }

namespace {
const RegisterDynFuncDef kPublishedIdentity("dyn_IdentifyBinary", dyn_IdentifyBinary);
} // namespace
