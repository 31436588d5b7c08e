// Script functions that report the state of the current simulation: its
// status, errors, seeds, run request, options, analysis, the capabilities of
// its circuit and the value of the current sweep step. A question they cannot
// answer (no circuit, no such name) gives no result and success.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/job/DoJob.h"
#include "devices/AnalysisParamQuery.h"
#include "devices/DevicePasses.h"
#include "kernel/AnalysisJob.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionRegistry.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/EngFormat.h"
#include "platform/results/ScriptFunction.h"
#include "reader/circ/CircuitDescription.h"
#include "runcontrol/CircuitQueryResults.h"
#include "runcontrol/Simulation.h"

namespace {

// A value type that isReportedAnalysisParam admits next to the ones it tests by predicate.
// analysisParamText has no branch of its own for it, so such a value falls through to the last
// line there and is read as text.
constexpr std::int32_t kInstanceNameKind = 0x40;

// Refuses whatever the arguments are: the script gets FUNC_FAILED and an error naming the function
// as it was called, and the result is left untouched.
FUNC_ERROR getKeeps(const FuncArgs& args, FuncResult*, FuncInfo*, YRef<MessageHandler> messages,
                    const ScpParseContext&, const FunctionRunTime&) {
  // The handler reference may be null, in which case the message goes to the default handler.
  MessageHandler& out = messages ? *messages : *sp_GetDefaultMessageHandler();
  out.error("The function '%s' is obsolete", args.getName());
  return FUNC_FAILED;
}

// Gives a real, 1 or 0. There is no test for a missing simulation because getCurrentSimulation
// makes an empty one when the thread has none.
FUNC_ERROR simulationHasErrors(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  result->makeReals(1)[0] = getCurrentSimulation()->hasNetlistErrors() ? 1.0 : 0.0;
  return FUNC_OK;
}

// Indexed by RunState.
constexpr const char* kSimulatorStatusWords[] = {"Paused",        "InProgress",    "ConvergenceFail", "SimErrors",
                                                 "NetlistErrors", "Warnings",      "Complete",        "None"};

// Uses the run state as an index into the words above, so their order must follow RunState: state
// 3, StateSimErrors, gives "SimErrors".
FUNC_ERROR getSimulatorStatus(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  const int state = getCurrentSimulation()->getRunState();
  // Keeps the index inside the table: a state outside 0 to 7 gives "unknown". A value added to
  // RunState needs its word at the same position.
  const bool known = state >= 0 && state < static_cast<int>(std::size(kSimulatorStatusWords));
  circuit_query::makeTexts(result, {known ? kSimulatorStatusWords[state] : "unknown"});
  return FUNC_OK;
}

// Asks for the seeds twice, first for their number and then for the values. Without a circuit or
// without seeds it succeeds and leaves the result unset.
FUNC_ERROR getSimulationSeeds(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  if (!circuit)
    return FUNC_OK;
  int count = 0;
  // The null array asks for the count alone, which then sizes the buffer that the second call
  // fills.
  CKTgetSimulationSeeds(circuit, nullptr, &count);
  if (count <= 0)
    return FUNC_OK;
  std::vector<std::uint64_t> seeds(static_cast<std::size_t>(count));
  CKTgetSimulationSeeds(circuit, seeds.data(), &count);
  double* values = result->makeReals(seeds.size());
  // Results are reals, and a double holds whole numbers exactly only up to 2^53 =
  // 9007199254740992; a larger 64-bit seed may come out rounded.
  for (std::size_t i = 0; i < seeds.size(); ++i)
    values[i] = static_cast<double>(seeds[i]);
  return FUNC_OK;
}

// Gives eleven texts that a script tells apart by position, so the constant and empty ones must
// stay: counted from 0, the options line is at 5, the analysis at 6 and the title at 8.
FUNC_ERROR getSimulationInfo(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                             const ScpParseContext&, const FunctionRunTime&) {
  Simulation* simulation = getCurrentSimulation();
  const RunRequest request = simulation->request();
  std::string title = simulation->getTitle().str();
  // getTitle removes characters at the front only, so line ends are taken off here: "Amp\r\n"
  // becomes "Amp".
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
    title.pop_back();
  circuit_query::makeTexts(result, {request.netlistPath.str(), request.listFile.str(), "True", request.dataFile.str(), "",
                    request.optionsLine.str(), request.analysisSpec.str(), "", title, "", ""});
  return FUNC_OK;
}

// The option's value as text; empty for an unknown option, without a circuit
// or when the value cannot be read.
std::string optionValueText(const char* name) {
  // Filled in by the registry lookup below; its type then decides which member of the value's
  // payload may be read.
  IFparamInfo definition{};
  Circuit* circuit = circuit_query::currentCircuit();
  IFparamValue value;
  // The order of the tests matters: the name is checked for null before a YString is made from it,
  // and the lookup has to fill in the definition before the circuit is asked for the value.
  if (!name || !OptionRegistry::instance().find(YString(name), definition) || !circuit ||
      !CKTgetOptionValue(circuit, definition, value))
    return {};
  if (definition.isString())
    return value.payload.text ? value.payload.text : "";
  if (definition.isReal()) {
    // Fifteen significant digits give back short decimals as they were written, 0.1 as "0.1". The
    // longest such text, with sign, point and a three-digit exponent, has 22 characters and fits
    // the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value.payload.real);
    return text;
  }
  if (definition.isInteger())
    return std::to_string(value.payload.integer);
  if (definition.isFlag())
    return value.payload.integer ? "True" : "False";
  return {};
}

// Gives one text in all cases: an option that cannot be read yields an empty text, where other
// functions here leave the result unset.
FUNC_ERROR getSimulatorOption(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  circuit_query::makeTexts(result, {optionValueText(circuit_query::firstText(args, 0))});
  return FUNC_OK;
}

// Both modes of getAnalysisInfo filter the parameters through this test, which keeps the list of
// names and the list of values in step. A parameter that cannot be asked for is left out of both.
bool isReportedAnalysisParam(const IFparamInfo& param) {
  if (!param.isAskable())
    return false;
  return param.isReal() || param.isInteger() || param.valueType() == kInstanceNameKind || param.isString() ||
         param.isFlag();
}

// The text of one parameter's value. An unanswered parameter yields an empty text and not a
// missing one, so that the values after it keep their positions.
std::string analysisParamText(JOB* job, const IFparamInfo& param) {
  IFparamValue value;
  if (job->askParam(param.id, &value) != 0)
    return {}; // a row the job does not answer
  if (param.isReal())
    return sp_ConvertRealToJSEng(value.payload.real, 6, false).str();
  if (param.isInteger())
    return std::to_string(value.payload.integer);
  if (param.isFlag())
    return value.payload.integer ? "True" : "False";
  // What remains here are strings and the kInstanceNameKind values; a null pointer gives an empty
  // text.
  return value.payload.text ? value.payload.text : "";
}

// Gives either the values of a job or, with the word "name", the matching names at the same
// positions. The word "sweep" selects the alternate job in place of the current one, and both
// words can apply together. Names need a job as well, since they come from its descriptor.
FUNC_ERROR getAnalysisInfo(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                           const ScpParseContext&, const FunctionRunTime&) {
  const bool namesMode = circuit_query::hasWord(args, 0, "name");
  const bool sweepJob = circuit_query::hasWord(args, 0, "sweep");
  Circuit* circuit = circuit_query::currentCircuit();
  JOB* job = nullptr;
  if (!circuit || !(sweepJob ? CKTalternateJob(circuit, &job) : CKTcurrentJob(circuit, &job)) || !job)
    return FUNC_OK;
  const AnalysisDescriptor* descriptor = analysisDescriptor(job->analysisIndex);
  if (!descriptor)
    return FUNC_OK;
  // Both modes start with five fixed entries, followed by the parameters. An entry added to one
  // list must be added to the other, or the names no longer match their values.
  std::vector<std::string> texts;
  if (namesMode)
    texts = {"AnalysisName", "GroupName", "Reserved1", "Reserved2", "Reserved3"};
  else
    texts = {descriptor->name, job->groupName ? job->groupName : "", "", "", ""};
  for (int i = 0; i < descriptor->numParms; ++i) {
    const IFparamInfo& param = descriptor->parms[i];
    if (isReportedAnalysisParam(param))
      texts.push_back(namesMode ? param.keyword : analysisParamText(job, param));
  }
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

// Answers for the capability named by the first element of the argument: 1 or 0, or device names
// when the second element is "list". An unknown word counts as not capable, and gives no result in
// list mode.
FUNC_ERROR getCircuitCapabilities(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  if (!circuit)
    return FUNC_OK;
  const std::string word = circuit_query::firstText(args, 0) ? circuit_query::firstText(args, 0) : "";
  const char* const* elements = args.getStrings(0);
  // List mode needs an argument of at least two elements, such as "transient_restart" and "list";
  // the length is tested before the second element is read.
  const bool listMode = args.getLength(0) >= 2 && elements && circuit_query::equalsIgnoringCase(elements[1], "list");
  YList<YString> names;
  bool capable = false;
  // The call answers both modes at once: its return value becomes the 1 or 0, and the names it
  // collects serve list mode.
  if (circuit_query::equalsIgnoringCase(word.c_str(), "transient_restart"))
    capable = CKTnonRestartableDevices(circuit, &names) != 0;
  else if (circuit_query::equalsIgnoringCase(word.c_str(), "conv_2"))
    capable = CKTadvancedIterationSupport(circuit, &names) != 0;
  if (!listMode) {
    result->makeReals(1)[0] = capable ? 1.0 : 0.0;
    return FUNC_OK;
  }
  std::vector<std::string> texts;
  for (const YString& name : names)
    texts.push_back(name.str());
  // An empty list leaves the result unset, whereas getSimulationErrors hands over its list even
  // when it is empty.
  if (!texts.empty())
    circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

FUNC_ERROR getCurrentStepValue(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  double value = 0.0;
  // The result is made only once a value was obtained, so that a script can tell a missing step
  // value from a step value of 0.
  if (circuit && CKTgetCurrentStepValue(circuit, &value))
    result->makeReals(1)[0] = value;
  return FUNC_OK;
}

// Reports the errors recorded with the circuit, not the simulation's own list that printErrors
// writes.
FUNC_ERROR getSimulationErrors(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  if (!circuit)
    return FUNC_OK;
  std::vector<YString> errors;
  CKTgetErrors(circuit, &errors);
  std::vector<std::string> texts;
  for (const YString& error : errors)
    texts.push_back(error.str());
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

constexpr const char* kFile = "runcontrol/SimulationQueryFunctions.cpp";
// In these tables only the first element is spelled out; the remaining ones are value-initialised.
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kNoArgsNumeric[kMostFunctionArgs] = {argNumeric};
const argType kOneText[kMostFunctionArgs] = {argText};
constexpr FunctionOption kOption{1, 0, 0};

// Each function is registered by three static objects that are constructed as the program starts.
// The definition takes the info object, so it must come after it, because objects of one source
// file are initialised in the order they are written.
FuncInfo getKeepsInfo("GetKeeps", kNoArgs, 0, 0, getKeeps, kOption);
FuncDef getKeepsDef(getKeepsInfo);
FuncLoc getKeepsLoc("GetKeeps", kFile, __LINE__, getKeeps);

FuncInfo simulationHasErrorsInfo("SimulationHasErrors", kNoArgs, 0, 0, simulationHasErrors, kOption);
FuncDef simulationHasErrorsDef(simulationHasErrorsInfo);
FuncLoc simulationHasErrorsLoc("SimulationHasErrors", kFile, __LINE__, simulationHasErrors);

FuncInfo getSimulatorStatusInfo("GetSimulatorStatus", kNoArgs, 0, 0, getSimulatorStatus, kOption);
FuncDef getSimulatorStatusDef(getSimulatorStatusInfo);
FuncLoc getSimulatorStatusLoc("GetSimulatorStatus", kFile, __LINE__, getSimulatorStatus);

FuncInfo getSimulationSeedsInfo("GetSimulationSeeds", kNoArgs, 0, 0, getSimulationSeeds, kOption);
FuncDef getSimulationSeedsDef(getSimulationSeedsInfo);
FuncLoc getSimulationSeedsLoc("GetSimulationSeeds", kFile, __LINE__, getSimulationSeeds);

FuncInfo getSimulationInfoInfo("GetSimulationInfo", kNoArgsNumeric, 0, 0, getSimulationInfo, kOption);
FuncDef getSimulationInfoDef(getSimulationInfoInfo);
FuncLoc getSimulationInfoLoc("GetSimulationInfo", kFile, __LINE__, getSimulationInfo);

FuncInfo getSimulatorOptionInfo("GetSimulatorOption", kOneText, 1, 1, getSimulatorOption, kOption);
FuncDef getSimulatorOptionDef(getSimulatorOptionInfo);
FuncLoc getSimulatorOptionLoc("GetSimulatorOption", kFile, __LINE__, getSimulatorOption);

FuncInfo getAnalysisInfoInfo("GetAnalysisInfo", kOneText, 0, 1, getAnalysisInfo, kOption);
FuncDef getAnalysisInfoDef(getAnalysisInfoInfo);
FuncLoc getAnalysisInfoLoc("GetAnalysisInfo", kFile, __LINE__, getAnalysisInfo);

FuncInfo getCircuitCapabilitiesInfo("GetCircuitCapabilities", kOneText, 1, 1, getCircuitCapabilities, kOption);
FuncDef getCircuitCapabilitiesDef(getCircuitCapabilitiesInfo);
FuncLoc getCircuitCapabilitiesLoc("GetCircuitCapabilities", kFile, __LINE__, getCircuitCapabilities);

FuncInfo getCurrentStepValueInfo("GetCurrentStepValue", kNoArgs, 0, 0, getCurrentStepValue, kOption);
FuncDef getCurrentStepValueDef(getCurrentStepValueInfo);
FuncLoc getCurrentStepValueLoc("GetCurrentStepValue", kFile, __LINE__, getCurrentStepValue);

FuncInfo getSimulationErrorsInfo("GetSimulationErrors", kNoArgs, 0, 0, getSimulationErrors, kOption);
FuncDef getSimulationErrorsDef(getSimulationErrorsInfo);
FuncLoc getSimulationErrorsLoc("GetSimulationErrors", kFile, __LINE__, getSimulationErrors);

} // namespace
