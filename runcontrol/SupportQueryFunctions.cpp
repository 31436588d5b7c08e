// The script functions over the functions that modules publish and request
// by name: the two listings, and the test entry of the Laplace inverse
// transform, which another module publishes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/support/DynamicFunctions.h"
#include "platform/support/YVector.h"
#include "runcontrol/CircuitQueryResults.h"

namespace {

using namespace circuit_query;

// The impulse response of a Laplace expression at `points` steps of `step`.
using ImpulseResponseFunction = bool(const YString& expression, std::int64_t points, double step,
                                     YVector<double>* values, int order);
// Constant initialisation makes this null before any constructor runs, so a later start-up step
// cannot wipe out a pointer already stored here. Code that calls through it must test it first.
ImpulseResponseFunction* remoteCalculateImpulseResponse = nullptr;
// Ties the published name to the pointer above by passing its address. The name is matched as
// text, so the compiler does not notice if the two sides differ.
const RegisterDynFuncCall kImpulseResponse("remoteCalculateImpulseResponse", &remoteCalculateImpulseResponse, false,
                                           "runcontrol/SupportQueryFunctions.cpp", __LINE__);

// Takes the expression as argument 0 and a vector {points, step, order} as argument 1, and returns
// the computed values as reals. Too few elements, no published function or a failed calculation
// all give FUNC_OK without a result.
FUNC_ERROR testLaplaceInverse(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  if (elementCount(args, 1) < 2 || !remoteCalculateImpulseResponse)
    return FUNC_OK;
  // Kept as a double until its range is checked, because converting an out-of-range double to an
  // integer is undefined. So 10.7 becomes 10 and 1e19 becomes INT64_MAX, while -1e19 becomes 0; a
  // smaller negative such as -3.5 is passed on as -3.
  const double points = realElement(args, 1, 0, 0.0);
  const double step = realElement(args, 1, 1, 0.0);
  // The order is optional and is 0 when the vector has only two elements.
  const int order = elementCount(args, 1) >= 3 ? truncatedInt(realElement(args, 1, 2, 0.0)) : 0;
  // Truncated into the 64-bit range; NaN gives 0 points.
  const std::int64_t count = points >= 9.2e18 ? INT64_MAX : points > -9.2e18 ? static_cast<std::int64_t>(points) : 0;
  YVector<double> values;
  if (!remoteCalculateImpulseResponse(YString(textElement(args, 0)), count, step, &values, order))
    return FUNC_OK;
  // Sized by the values returned, not by the count asked for, so the copy stays in range if the
  // two differ.
  double* out = result->makeReals(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    out[i] = values[i];
  return FUNC_OK;
}

// The first four fields, name, role, file and line, shared by both listings so that their lines
// begin alike.
std::string headFields(const DynamicFunctionInfo& f) {
  return std::string(f.name.c_str()) + ";" + f.role.c_str() + ";" + f.file.c_str() + ";" + std::to_string(f.line);
}

// Adds state, criticality and number of publications to the shared fields, seven in all. makeTexts
// is called even when the list is empty.
FUNC_ERROR listDynamicFunctions(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                const ScpParseContext&, const FunctionRunTime&) {
  std::vector<DynamicFunctionInfo> functions;
  sp_GetDynamicFunctionInfo(functions);
  std::vector<std::string> lines;
  for (const DynamicFunctionInfo& f : functions)
    lines.push_back(headFields(f) + ";" + f.state.c_str() + ";" + f.criticality.c_str() + ";" +
                    std::to_string(f.publications));
  makeTexts(result, lines);
  return FUNC_OK;
}

// The word "criticalOnly", in any case, narrows the list to critical functions; another text does
// not. The lines carry only the four shared fields.
FUNC_ERROR listUnresolvedDynamicFunctions(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                          const ScpParseContext&, const FunctionRunTime&) {
  std::vector<DynamicFunctionInfo> functions;
  sp_GetUnresolvedDynamicFunctions(functions, sp_EqualNoCase(textElement(args, 0), "criticalOnly"));
  std::vector<std::string> lines;
  for (const DynamicFunctionInfo& f : functions)
    lines.push_back(headFields(f));
  makeTexts(result, lines);
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/SupportQueryFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kText[kMostFunctionArgs] = {argText};
// Two types for two arguments: the order travels as a third element of the real vector, not as an
// argument of its own, which is why the counts below are 2, 2.
const argType kLaplace[kMostFunctionArgs] = {argText, argReal};

FuncInfo laplaceInfo("_TestLaplaceInverse", kLaplace, 2, 2, testLaplaceInverse, kOption);
FuncDef laplaceDef(laplaceInfo);
FuncLoc laplaceLoc("_TestLaplaceInverse", kSource, __LINE__, testLaplaceInverse);
FuncInfo dynamicInfo("_ListSimDynamicFunctions", kNoArgs, 0, 0, listDynamicFunctions, kOption);
FuncDef dynamicDef(dynamicInfo);
FuncLoc dynamicLoc("_ListSimDynamicFunctions", kSource, __LINE__, listDynamicFunctions);
FuncInfo unresolvedInfo("_ListSimUnresolvedDynamicFunctions", kText, 0, 1, listUnresolvedDynamicFunctions, kOption);
FuncDef unresolvedDef(unresolvedInfo);
FuncLoc unresolvedLoc("_ListSimUnresolvedDynamicFunctions", kSource, __LINE__, listUnresolvedDynamicFunctions);

} // namespace
