// The script function "Run": its one argument names netlists, which run at
// once, each on a thread of its own; its value is 0 when every run has ended.
#include <string>
#include <vector>

#include "platform/results/ScriptFunction.h"
#include "runcontrol/ParallelRuns.h"

namespace {

FUNC_ERROR runFunction(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                       const ScpParseContext&, const FunctionRunTime&) {
  std::vector<YString> paths;
  if (const char* const* strings = args.getStrings(0))
    for (std::int64_t i = 0; i < args.getLength(0); ++i)
      paths.emplace_back(strings[i]);
  result->makeReals(1)[0] = runNetlistsInParallel(paths, *messages);
  return FUNC_OK;
}

const argType kPaths[kMostFunctionArgs] = {argText};
FuncInfo runInfo("Run", kPaths, 1, 1, runFunction, FunctionOption{1, 0, 0});
FuncDef runDef(runInfo);
FuncLoc runLoc("Run", "runcontrol/RunFunction.cpp", __LINE__, runFunction);

} // namespace
