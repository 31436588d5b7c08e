// The script function "GetOptimiserResults": the results of the current
// simulation's optimisation, or else of its circuit's optimiser sweep, as
// texts: the parameter and goal counts, the best step, the fit, whether the
// optimisation finished, then name and value of each parameter and goal.
#include <string>
#include <vector>

#include "runcontrol/CircuitQueryResults.h"
#include "runcontrol/Simulation.h"
#include "statistics/optimiser/OptimiserSweepIterator.h"

namespace {

using namespace circuit_query;

FUNC_ERROR getOptimiserResults(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  YRef<OptimiserResults> results = YRef<OptimiserResults>::make();
  if (!getCurrentSimulation()->getOptimiserResults(results)) {
    Circuit* circuit = currentCircuit();
    if (!circuit || !CKTgetOptimiserResults(circuit, results))
      return FUNC_OK;
  }
  std::vector<std::string> lines{std::to_string(results->parameters.size()),
                                 std::to_string(results->measures.size()), std::to_string(results->step),
                                 YString(results->fit).str(), results->finished ? "1" : "0"};
  for (const auto* entries : {&results->parameters, &results->measures})
    for (const OptimiserResultEntry& entry : *entries) {
      lines.push_back(entry.name.str());
      lines.push_back(YString(entry.value).str());
    }
  makeTexts(result, lines);
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/OptimiserFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kNoArgs[kMostFunctionArgs] = {argNone};

FuncInfo resultsInfo("GetOptimiserResults", kNoArgs, 0, 0, getOptimiserResults, kOption);
FuncDef resultsDef(resultsInfo);
FuncLoc resultsLoc("GetOptimiserResults", kSource, __LINE__, getOptimiserResults);

} // namespace
