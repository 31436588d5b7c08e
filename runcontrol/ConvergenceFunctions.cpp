// The script functions that look inside a simulation that fails to converge
// or behaves strangely: its event log, the convergence-failure report, the
// history of one node's tests, what failed in one iteration, the items still
// moving at the end with how they oscillate, and the tracked names.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/reports/ConvergenceQueries.h"
#include "analysis/reports/ConvergenceReports.h"
#include "loadservices/SimEventLog.h"
#include "platform/support/EngFormat.h"
#include "runcontrol/CircuitQueryResults.h"
#include "runcontrol/OscillationPattern.h"

namespace {

using namespace circuit_query;

// Copies the event lines of the current circuit into the result as texts. An empty log leaves the
// result untouched instead of making an empty text vector.
FUNC_ERROR getSimulatorEvents(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  YList<YString> lines;
  CKTgetSimulatorEvents(currentCircuit(), lines);
  if (lines.size() > 0)
    makeTexts(result, lines);
  return FUNC_OK;
}

// Gives the lines of the convergence report as texts. Without a circuit, or with an empty report,
// the result stays untouched and the call still counts as a success.
FUNC_ERROR getConvergenceInfo(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YList<YString> lines;
  CKTgetConvergenceInfo(circuit, lines);
  if (lines.size() > 0)
    makeTexts(result, lines);
  return FUNC_OK;
}

// Names the items that had not converged in one iteration. The number arrives as a real and is cut
// to an int, so 3.9 asks about iteration 3; an empty argument vector gives no result.
FUNC_ERROR getFailedNodesFromIterNum(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                     const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit || elementCount(args, 0) < 1)
    return FUNC_OK;
  YVector<YString> names;
  CKTgetIterationNonConvergedNames(circuit, truncatedInt(realElement(args, 0, 0, 0.0)), names);
  if (!names.empty())
    makeTexts(result, names);
  return FUNC_OK;
}

// One body for the node and the device-node histories, told apart by the
// name the function was called under.
FUNC_ERROR getConvergenceHistory(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                 const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  const std::string name = textElement(args, 0);
  YVector<ConvItemHistoryRecord> history;
  // The comparison ignores case, so any spelling of the instance function's name lands here, and
  // every other name takes the node history. Renaming the function in its registration without
  // changing this text would send it to the node lookup.
  if (sp_EqualNoCase(args.getName(), "GetInstanceConvergenceInfo"))
    CKTgetInstanceNodeConvInfo(circuit, name.c_str(), history);
  else
    CKTgetNodeConvInfo(circuit, name.c_str(), history);
  const long long points = static_cast<long long>(history.size());
  if (points == 0)
    return FUNC_OK;
  const double first = realElement(args, 1, 0, 0.0);
  // The second argument is a zero-based start and an optional count. With 10 records, {4, 3} gives
  // start 4 and count min(3, 6) = 3, so records 4, 5 and 6. A start below 1 means the first
  // record; one past the end is held to the record count, which leaves nothing to return.
  const long long start = first >= 1.0 ? std::min<long long>(truncatedInt(first), points) : 0;
  long long count = points - start;
  if (elementCount(args, 1) >= 2)
    count = std::min<long long>(truncatedInt(realElement(args, 1, 1, 0.0)), count);
  // Also catches a zero or negative count given by the script, which must not reach the size_t
  // conversion below.
  if (count <= 0)
    return FUNC_OK;
  // Without a column number the records come back as text, one line each under a header line; with
  // one, a single column comes back as reals.
  if (args.getCount() < 3) {
    // The header words differ from the field names: "diff" heads p.delta, while "delta" heads
    // p.timeStep. Keep this order in step with the rows below and with the values array of the
    // numeric form.
    std::vector<std::string> lines{"diff;newval;tol;time;delta;iternum;iterationstate;"};
    for (long long k = start; k < start + count; ++k) {
      const ConvItemHistoryRecord& p = history[static_cast<std::size_t>(k)];
      lines.push_back(YString(p.delta).str() + ";" + YString(p.newValue).str() + ";" + YString(p.tol).str() + ";" +
                      YString(p.time).str() + ";" + YString(p.timeStep).str() + ";" +
                      std::to_string(p.statIteration) + ";" + (p.converged ? "passed" : "failed"));
    }
    makeTexts(result, lines);
    return FUNC_OK;
  }
  // A column outside 0 to 6 gives zeros.
  const int column = truncatedInt(realElement(args, 2, 0, -1.0));
  double* out = result->makeReals(static_cast<std::size_t>(count));
  for (long long k = 0; k < count; ++k) {
    const ConvItemHistoryRecord& p = history[static_cast<std::size_t>(start + k)];
    // The column number indexes this array, so its order is part of what scripts rely on: 0 is the
    // difference and 6 the pass state, as 1 or 0.
    const double values[7] = {p.delta, p.newValue, p.tol, p.time, p.timeStep, static_cast<double>(p.statIteration),
                              p.converged ? 1.0 : 0.0};
    if (column >= 0 && column < 7)
      out[k] = values[column];
  }
  return FUNC_OK;
}

// What counts as settled: an absolute and a relative tolerance, and how many of the latest values
// to compare.
struct Tolerances {
  double abstol;
  double reltol;
  int count;
};

// Reads the three settings from one real vector, filling in those left out. {1e-6} gives abstol
// 1e-6, reltol 0.001 and count 2; a given count is cut to an int and may be zero or negative, so
// callers must check it before using it as a size.
Tolerances tolerancesFrom(const FuncArgs& args, int n) {
  const std::int64_t given = elementCount(args, n);
  return {realElement(args, n, 0, 0.0), given >= 2 ? realElement(args, n, 1, 0.001) : 0.001,
          given >= 3 ? truncatedInt(realElement(args, n, 2, 2.0)) : 2};
}

// The range covered by the values taken so far. It starts inverted, with max below min, so the
// first ordinary value sets both ends; width() means something only after that.
struct Spread {
  double max = -DBL_MAX;
  double min = DBL_MAX;
  void take(double x) {
    if (x > max)
      max = x;
    if (x < min)
      min = x;
  }
  double width() const { return max - min; }
  // The larger magnitude of the two ends scales the relative part. For 4.999 and 5.001 with abstol
  // 1e-6 and reltol 0.001, the width 0.002 is below 0.005001, so they agree. The test is strict:
  // values all zero with a zero abstol do not pass.
  bool within(const Tolerances& t) const { return width() < std::max(std::fabs(max), std::fabs(min)) * t.reltol + t.abstol; }
};

// Lists the items still moving, one line each: name, "dev" or "node", a 1 or 2 taken from the
// entry's flag, "numeric" or "conv", and, when enough values exist, the oscillation class and the
// width of the latest values.
FUNC_ERROR getNonConvergedNodes(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  const Tolerances tol = tolerancesFrom(args, 0);
  YVector<YRef<ConvFailEntry>> items;
  CKTgetConvergenceSummary(circuit, items);
  // The final failures stand in only when the summary holds no entries; the two lists are not
  // merged.
  if (items.empty())
    CKTlistFinalConvFailures(circuit, items);
  std::vector<std::string> lines;
  for (const YRef<ConvFailEntry>& itemRef : items) {
    const ConvFailEntry& item = *itemRef;
    const std::string head = std::string(item.name.c_str()) + ";" + (item.kind == 1 ? "dev" : "node") + ";";
    const char* failure = item.numeric ? "numeric" : "conv";
    const std::size_t n = item.values.size();
    // Too few values, or a count below 1, leave no window to measure. Such an entry gets a short
    // line without class and width if its flag is clear, and is dropped if it is set. This test
    // also keeps the index arithmetic below from wrapping.
    if (tol.count < 1 || n < static_cast<std::size_t>(tol.count)) {
      if (!item.flag)
        lines.push_back(head + "2;" + failure);
      continue;
    }
    Spread spread;
    for (std::size_t k = n - static_cast<std::size_t>(tol.count); k < n; ++k)
      spread.take(item.values[k]);
    // Only flagged entries can be excused by a small spread; an unflagged one is listed however
    // little it moves.
    if (item.flag && spread.within(tol))
      continue;
    const std::vector<double> values(item.values.begin(), item.values.end());
    // The class is judged from all stored values, but the width covers just the last tol.count of
    // them.
    lines.push_back(head + (item.flag ? "1;" : "2;") + failure + ";" + classifyOscillation(values) + ";" +
                    sp_ConvertRealToJSEng(spread.width(), 6, false).str());
  }
  makeTexts(result, lines);
  return FUNC_OK;
}

// Answers 0 for a node that failed, 1 for one whose latest values agree, and leaves the result
// untouched when there is too little history to tell.
FUNC_ERROR testNodeConverged(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                             const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  const std::string node = textElement(args, 0);
  const Tolerances tol = tolerancesFrom(args, 1);
  YVector<ConvItemHistoryRecord> history;
  CKTgetNodeConvInfo(circuit, node.c_str(), history);
  YVector<YString> lastFailures;
  CKTgetLastNonConvergedNodes(circuit, lastFailures);
  // The list of last failures outranks the history: a node named there gets 0 even if its values
  // lie close together.
  for (const YString& failed : lastFailures)
    if (failed.equalsNoCase(node)) {
      result->makeReals(1)[0] = 0.0;
      return FUNC_OK;
    }
  const std::size_t n = history.size();
  if (n == 0)
    return FUNC_OK;
  const double lastTime = history[n - 1].time;
  std::size_t sameTime = 0;
  // Counts the records before the last one that share its time, so iterations of earlier time
  // points stay out. Three records at the last time give sameTime 2.
  while (sameTime + 1 < n && history[n - 2 - sameTime].time == lastTime)
    ++sameTime;
  // A negative count is raised to 0 before the conversion to an unsigned size. Fewer than two
  // values cannot show a spread, so the function then gives no answer.
  const std::size_t m = std::min<std::size_t>(sameTime, static_cast<std::size_t>(std::max(tol.count, 0)));
  if (m < 2)
    return FUNC_OK;
  Spread spread;
  for (std::size_t k = n - m; k < n; ++k)
    spread.take(history[k].newValue);
  result->makeReals(1)[0] = spread.within(tol) ? 1.0 : 0.0;
  return FUNC_OK;
}

// Unlike the reports above, it sets the result in every case: without a circuit the script gets an
// empty list of names.
FUNC_ERROR getConvergenceNodeNames(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                   const ScpParseContext&, const FunctionRunTime&) {
  YVector<YString> names;
  if (Circuit* circuit = currentCircuit())
    CKTgetNodeConvItemNames(circuit, names);
  makeTexts(result, names);
  return FUNC_OK;
}

FUNC_ERROR getConvergenceDevNames(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  YVector<YString> names;
  if (Circuit* circuit = currentCircuit())
    CKTgetDeviceConvItemNames(circuit, names);
  makeTexts(result, names);
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/ConvergenceFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kIteration[kMostFunctionArgs] = {argNumeric};
const argType kHistory[kMostFunctionArgs] = {argText, argReal, argReal};
const argType kTolerances[kMostFunctionArgs] = {argReal};
const argType kNodeTolerances[kMostFunctionArgs] = {argText, argReal};

// These objects are constructed in the order they stand here, so each FuncInfo must come before
// the FuncDef that takes it. The script name is written in both the FuncInfo and the FuncLoc;
// change the two together.
FuncInfo eventsInfo("GetSimulatorEvents", kNoArgs, 0, 0, getSimulatorEvents, kOption);
FuncDef eventsDef(eventsInfo);
FuncLoc eventsLoc("GetSimulatorEvents", kSource, __LINE__, getSimulatorEvents);
FuncInfo reportInfo("GetConvergenceInfo", kNoArgs, 0, 0, getConvergenceInfo, kOption);
FuncDef reportDef(reportInfo);
FuncLoc reportLoc("GetConvergenceInfo", kSource, __LINE__, getConvergenceInfo);
FuncInfo iterationInfo("GetFailedNodesFromIterNum", kIteration, 1, 1, getFailedNodesFromIterNum, kOption);
FuncDef iterationDef(iterationInfo);
FuncLoc iterationLoc("GetFailedNodesFromIterNum", kSource, __LINE__, getFailedNodesFromIterNum);
FuncInfo nodeHistoryInfo("GetNodeConvergenceInfo", kHistory, 1, 3, getConvergenceHistory, kOption);
FuncDef nodeHistoryDef(nodeHistoryInfo);
FuncLoc nodeHistoryLoc("GetNodeConvergenceInfo", kSource, __LINE__, getConvergenceHistory);
// Shares its handler with GetNodeConvergenceInfo; the handler compares the called name with this
// text to choose the lookup.
FuncInfo instanceHistoryInfo("GetInstanceConvergenceInfo", kHistory, 1, 3, getConvergenceHistory, kOption);
FuncDef instanceHistoryDef(instanceHistoryInfo);
FuncLoc instanceHistoryLoc("GetInstanceConvergenceInfo", kSource, __LINE__, getConvergenceHistory);
FuncInfo nonConvergedInfo("GetNonConvergedNodes", kTolerances, 1, 1, getNonConvergedNodes, kOption);
FuncDef nonConvergedDef(nonConvergedInfo);
FuncLoc nonConvergedLoc("GetNonConvergedNodes", kSource, __LINE__, getNonConvergedNodes);
FuncInfo testInfo("TestNodeConverged", kNodeTolerances, 2, 2, testNodeConverged, kOption);
FuncDef testDef(testInfo);
FuncLoc testLoc("TestNodeConverged", kSource, __LINE__, testNodeConverged);
FuncInfo nodeNamesInfo("GetConvergenceNodeNames", kNoArgs, 0, 0, getConvergenceNodeNames, kOption);
FuncDef nodeNamesDef(nodeNamesInfo);
FuncLoc nodeNamesLoc("GetConvergenceNodeNames", kSource, __LINE__, getConvergenceNodeNames);
FuncInfo devNamesInfo("GetConvergenceDevNames", kNoArgs, 0, 0, getConvergenceDevNames, kOption);
FuncDef devNamesDef(devNamesInfo);
FuncLoc devNamesLoc("GetConvergenceDevNames", kSource, __LINE__, getConvergenceDevNames);

} // namespace
