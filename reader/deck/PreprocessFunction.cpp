// The script function "PreProcessNetlist(input [, output])": the lines of the
// input netlist translated by the netlist preprocessor, the front end's
// variables defined first as parameters; with an output file named, the
// translation is also written there.
#include "platform/modelindex/NetlistPreprocessor.h"
#include "platform/results/ScriptFunction.h"
#include "reader/deck/PreprocessCommand.h"

namespace {

FUNC_ERROR preprocessNetlistFunction(const FuncArgs& args, FuncResult* result, FuncInfo*,
                                     YRef<MessageHandler> messages, const ScpParseContext&, const FunctionRunTime&) {
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  preprocessor->setVariables(preprocessorVariables());
  std::vector<YString> arguments;
  for (int i = 0; i < args.getCount(); ++i) {
    const char* const* strings = args.getStrings(i);
    arguments.emplace_back(strings && args.getLength(i) > 0 ? strings[0] : "");
  }
  std::vector<YString> lines;
  NullMessageHandler none;
  if (!preprocessor->runFunction(arguments, lines, messages.get() ? *messages.get() : none))
    return FUNC_FAILED;
  char** slots = result->makeStrings(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    slots[i] = ost_CopyString(lines[i].str());
  return FUNC_OK;
}

constexpr const char* kSource = "reader/deck/PreprocessFunction.cpp";
const argType kTexts[kMostFunctionArgs] = {argText, argText};

FuncInfo preprocessInfo("PreProcessNetlist", kTexts, 1, 2, preprocessNetlistFunction, FunctionOption{1, 0, 0});
FuncDef preprocessDef(preprocessInfo);
FuncLoc preprocessLoc("PreProcessNetlist", kSource, __LINE__, preprocessNetlistFunction);

} // namespace
