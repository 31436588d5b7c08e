// The script function "CreateSensitivityFile": the circuit's random-variable
// table written as a sensitivity data file with merit values a script gives,
// for the analysis and merit name of its third argument ("tran" and an empty
// name when it is absent). One real: 1 when the file was written, else 0.
#include <string>

#include "runcontrol/CircuitQueryResults.h"
#include "statistics/RandomVarTableFile.h"

namespace {

using namespace circuit_query;

FUNC_ERROR createSensitivityFile(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                 const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  const bool named = elementCount(args, 2) > 0;
  const YString analysis(named ? textElement(args, 2, 0) : std::string("tran"));
  const YString merit(elementCount(args, 2) >= 2 ? textElement(args, 2, 1) : std::string());
  const std::int64_t count = elementCount(args, 0);
  auto results = YRef<YVector<MeritResult>>::make();
  results->resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    (*results)[static_cast<std::size_t>(i)] = MeritResult{realElement(args, 0, i, 0.0), static_cast<std::int32_t>(i + 1)};
  const bool written = CKTwriteRandomVarFile(circuit, analysis, merit, results, YString(textElement(args, 1, 0)));
  result->makeReals(1)[0] = written ? 1.0 : 0.0;
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/SensitivityFileFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kArgs[kMostFunctionArgs] = {0, argText, argText};

FuncInfo createInfo("CreateSensitivityFile", kArgs, 2, 3, createSensitivityFile, kOption);
FuncDef createDef(createInfo);
FuncLoc createLoc("CreateSensitivityFile", kSource, __LINE__, createSensitivityFile);

} // namespace
