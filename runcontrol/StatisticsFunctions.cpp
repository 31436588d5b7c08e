// The script functions that report how a simulation spent its effort (run
// statistics, load accounting per device type, instance and load thread, the
// instances of the load partition) and how the simulator options stand.
#include <string>
#include <vector>

#include "analysis/reports/RunStatistics.h"
#include "devices/partition/MPSetupData.h"
#include "devices/partition/PartitionBuild.h"
#include "kernel/CircuitOptions.h"
#include "kernel/OptionDefinition.h"
#include "kernel/OptionRegistry.h"
#include "platform/support/EngFormat.h"
#include "runcontrol/CircuitQueryResults.h"

namespace {

using namespace circuit_query;

// Reports the run statistics as one vector of RunStatistics::kCount reals, each at its own index
// of the values array, so a script picks a statistic by position. Reordering that array changes
// what scripts read.
FUNC_ERROR getSimulatorStats(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                             const ScpParseContext&, const FunctionRunTime&) {
  RunStatistics statistics;
  // Without a circuit the query is skipped and the values of a freshly constructed RunStatistics
  // go out, so the vector keeps its full length either way.
  if (Circuit* circuit = currentCircuit())
    CKTgetRunStatistics(circuit, statistics);
  double* out = result->makeReals(RunStatistics::kCount);
  for (int i = 0; i < RunStatistics::kCount; ++i)
    out[i] = statistics.values[i];
  return FUNC_OK;
}

// Gives one text per device type, in the form "name Tload=time Count=instances ByteCount=bytes".
// The fields are separated by spaces and labelled, unlike the semicolon lines of the queries
// below.
FUNC_ERROR getDeviceStats(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                          const ScpParseContext&, const FunctionRunTime&) {
  YList<DeviceLoadStat> stats;
  CKTgetDeviceStats(currentCircuit(), stats);
  // The query lists the newest device type first; the lines go in device-type order.
  std::vector<std::string> lines;
  // Inserting at the front reverses the list: records arriving as C, B, A end up as A, B, C.
  // Appending instead would return the newest type first.
  for (const DeviceLoadStat& s : stats)
    lines.insert(lines.begin(), std::string(s.deviceName.c_str()) + " Tload=" + YString(s.loadTime).str() +
                                    " Count=" + std::to_string(s.instanceCount) +
                                    " ByteCount=" + std::to_string(s.byteCount));
  // With no lines makeTexts is not called, so the result stays as it was handed in and the call
  // still succeeds.
  if (!lines.empty())
    makeTexts(result, lines);
  return FUNC_OK;
}

// Without a circuit there is nothing to list, like every other query.
FUNC_ERROR getInstanceLoadTimes(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                const ScpParseContext&, const FunctionRunTime&) {
  YVector<InstanceLoadTime> times;
  CKTgetInstanceLoadTimes(currentCircuit(), times);
  std::vector<std::string> lines;
  // The fields are device type, instance, load time, thread and weight, joined by semicolons in
  // that order. A script has to split by position, so a new field belongs at the end.
  for (const InstanceLoadTime& t : times)
    lines.push_back(std::string(t.deviceName.c_str()) + ";" + t.instanceName.c_str() + ";" +
                    YString(t.loadTime).str() + ";" + std::to_string(t.thread) + ";" + YString(t.weight).str());
  if (!lines.empty())
    makeTexts(result, lines);
  return FUNC_OK;
}

// Copies the load thread times one to one: element i of the result is entry i of the list that the
// query fills.
FUNC_ERROR getThreadTimes(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                          const ScpParseContext&, const FunctionRunTime&) {
  YVector<double> times;
  CKTgetThreadTimes(currentCircuit(), times);
  // The length comes from the query, so it must run first. An empty list still makes a result, of
  // length 0, where the text queries around it make none.
  double* out = result->makeReals(times.size());
  for (std::size_t i = 0; i < times.size(); ++i)
    out[i] = times[i];
  return FUNC_OK;
}

FUNC_ERROR getThreadInstances(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  // The partition is read only if its data is already attached to the circuit; otherwise the
  // function succeeds with no result instead of listing instances.
  if (!circuit || !CKTexistingLocalData<MPSetupData>(circuit))
    return FUNC_OK;
  YVector<PartitionInstanceRecord> records;
  CKTmpListPartitionInstances(circuit, records);
  std::vector<std::string> lines;
  // Each line is "name;partition", for example "r1;2" for an instance r1 in partition 2.
  for (const PartitionInstanceRecord& r : records)
    lines.push_back(std::string(r.name.c_str()) + ";" + std::to_string(r.partition));
  if (!lines.empty())
    makeTexts(result, lines);
  return FUNC_OK;
}

// Describes one option as three texts: keyword, type name and default value. A name that the
// registry does not find gives no result but still FUNC_OK, so a script must test for an empty
// answer.
FUNC_ERROR getSimulatorOptionInfo(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  // Value-initialised, so no member holds an indeterminate value before find fills it.
  IFparamInfo option{};
  if (!OptionRegistry::instance().find(YString(textElement(args, 0)), option))
    return FUNC_OK;
  // These stay in place for an option that is none of the four kinds below: it is reported as
  // UNKNOWN with an empty default.
  std::string type = "UNKNOWN";
  std::string fallback;
  if (option.isFlag()) {
    // The flag's own default, also when it is set.
    type = "BOOL";
    // A flag keeps its default in the same integer member as an integer option, so a stored 1
    // reads "TRUE" here and "1" in the next branch.
    fallback = option.defaultValue.integer ? "TRUE" : "FALSE";
  } else if (option.isInteger()) {
    type = "INTEGER";
    fallback = std::to_string(option.defaultValue.integer);
  } else if (option.isReal()) {
    type = "REAL";
    fallback = sp_ConvertRealToJSEng(option.defaultValue.real, 15, false).str();
  } else if (option.isString()) {
    type = "STRING";
    // The text may be null, and building a std::string from a null pointer is undefined, hence the
    // empty string in its place. The keyword below is guarded for the same reason.
    const char* text = optionDefaultText(option);
    fallback = text ? text : "";
  }
  makeTexts(result, std::vector<std::string>{option.keyword ? option.keyword : "", type, fallback});
  return FUNC_OK;
}

// Lists the registry's options in one of three forms, chosen by the words in the argument. It
// needs no circuit, since it asks only the registry.
FUNC_ERROR getSimulatorOptions(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  // These numbers go to listOptions as a plain int, so they have to agree with the modes it
  // accepts.
  constexpr int kDefaults = 0, kNames = 1, kTypes = 2;
  int mode = kNames;
  bool includeUndocumented = false;
  // Case is ignored and unknown words are skipped. If both "default" and "type" are given, the
  // later one wins: {"default", "type"} ends with kTypes. "includeundocumented" is independent of
  // the mode and may stand anywhere.
  for (std::int64_t i = 0; i < elementCount(args, 0); ++i) {
    const std::string word = textElement(args, 0, i);
    if (sp_EqualNoCase(word, "default"))
      mode = kDefaults;
    else if (sp_EqualNoCase(word, "type"))
      mode = kTypes;
    else if (sp_EqualNoCase(word, "includeundocumented"))
      includeUndocumented = true;
  }
  YList<YString> list;
  OptionRegistry::instance().listOptions(mode, list, includeUndocumented);
  if (list.size() > 0)
    makeTexts(result, list);
  return FUNC_OK;
}

// Lists the changed options as the current circuit reports them, so unlike the two option
// functions above it needs a circuit and gives no result without one.
FUNC_ERROR getNonDefaultOptions(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YList<YString> changed;
  CKTgetChangedOptions(circuit, changed);
  if (changed.size() > 0)
    makeTexts(result, changed);
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/StatisticsFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
// Only the first entry is spelled out; the language value-initialises the remaining ones up to
// kMostFunctionArgs.
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kText[kMostFunctionArgs] = {argText};

// Each function needs its own three objects, and the FuncDef takes the FuncInfo, so the FuncInfo
// must be defined first: objects at namespace scope in one file are constructed in the order they
// are written. The name and handler appear in both FuncInfo and FuncLoc and must be kept the same.
FuncInfo statsInfo("GetSimulatorStats", kNoArgs, 0, 0, getSimulatorStats, kOption);
FuncDef statsDef(statsInfo);
// __LINE__ is the line of this definition, not that of the handler's body.
FuncLoc statsLoc("GetSimulatorStats", kSource, __LINE__, getSimulatorStats);
FuncInfo deviceStatsInfo("GetDeviceStats", kNoArgs, 0, 0, getDeviceStats, kOption);
FuncDef deviceStatsDef(deviceStatsInfo);
FuncLoc deviceStatsLoc("GetDeviceStats", kSource, __LINE__, getDeviceStats);
FuncInfo loadTimesInfo("GetInstanceLoadTimes", kNoArgs, 0, 0, getInstanceLoadTimes, kOption);
FuncDef loadTimesDef(loadTimesInfo);
FuncLoc loadTimesLoc("GetInstanceLoadTimes", kSource, __LINE__, getInstanceLoadTimes);
FuncInfo threadTimesInfo("GetThreadTimes", kNoArgs, 0, 0, getThreadTimes, kOption);
FuncDef threadTimesDef(threadTimesInfo);
FuncLoc threadTimesLoc("GetThreadTimes", kSource, __LINE__, getThreadTimes);
FuncInfo threadInstancesInfo("GetThreadInstances", kNoArgs, 0, 0, getThreadInstances, kOption);
FuncDef threadInstancesDef(threadInstancesInfo);
FuncLoc threadInstancesLoc("GetThreadInstances", kSource, __LINE__, getThreadInstances);
// The counts 1, 1 go with a handler that reads its text without checking for it; the 0, 1 of the
// next function goes with a loop over however many elements there are.
FuncInfo optionInfoInfo("GetSimulatorOptionInfo", kText, 1, 1, getSimulatorOptionInfo, kOption);
FuncDef optionInfoDef(optionInfoInfo);
FuncLoc optionInfoLoc("GetSimulatorOptionInfo", kSource, __LINE__, getSimulatorOptionInfo);
FuncInfo optionsInfo("GetSimulatorOptions", kText, 0, 1, getSimulatorOptions, kOption);
FuncDef optionsDef(optionsInfo);
FuncLoc optionsLoc("GetSimulatorOptions", kSource, __LINE__, getSimulatorOptions);
FuncInfo nonDefaultInfo("GetNonDefaultOptions", kNoArgs, 0, 0, getNonDefaultOptions, kOption);
FuncDef nonDefaultDef(nonDefaultInfo);
FuncLoc nonDefaultLoc("GetNonDefaultOptions", kSource, __LINE__, getNonDefaultOptions);

} // namespace
