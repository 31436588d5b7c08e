// The script functions that report what the netlist of the current
// simulation asked for: its .PRINT items of the current analysis, its
// parameters, its analysis lines and the files of its embedded .FILE blocks;
// and the run's list file, opened for the script.
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/expr/VariableContext.h"
#include "platform/commands/ScpUserFiles.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/deck/Deck.h"
#include "runcontrol/CircuitQueryResults.h"
#include "runcontrol/Simulation.h"

namespace {

using namespace circuit_query;

// Answers script queries about the current simulation. Each body fetches its data from the
// simulation, its circuit, its description or its deck, and puts texts or a real into `result`.
// All return FUNC_OK even when there is nothing to report; several then leave `result` as it came,
// so a missing answer is not an error. The static objects at the end tie the script names to the
// bodies: a FuncInfo with the argument table and counts, a FuncDef built from it, and a FuncLoc
// with the source position. A FuncInfo must be defined before its FuncDef, since statics here are
// built in order of definition.
FUNC_ERROR getPrintValues(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                          const ScpParseContext&, const FunctionRunTime&) {
  CircuitDescription* circ = getCurrentSimulation()->circuitDescription();
  const JOB* job = circ && circ->circuit() ? circ->circuit()->currentJob : nullptr;
  const AnalysisDescriptor* descriptor = job ? analysisDescriptor(job->analysisIndex) : nullptr;
  // A missing description, circuit, job or descriptor all arrive here as null.
  if (!descriptor)
    return FUNC_OK;
  std::list<PrintValue> values;
  circ->getPrintValues(descriptor->kind, values);
  std::vector<std::string> items;
  for (const PrintValue& value : values) {
    const std::string item = value.name.c_str();
    // Keeps the first of equal names and the order of the items, with case significant: V(1),
    // I(R1), V(1) gives V(1), I(R1).
    if (std::find(items.begin(), items.end(), item) == items.end())
      items.push_back(item);
  }
  // With no items `result` stays unset instead of becoming an empty list.
  if (!items.empty())
    makeTexts(result, items);
  return FUNC_OK;
}

FUNC_ERROR getDotParamValue(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                            const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  double value = 0.0;
  // The result is made only once the lookup has returned 0, so a parameter whose value is 0 gives
  // 0.0 while an unknown name gives no value.
  if (circuit && CKTgetParamValueByName(circuit, textElement(args, 0).c_str(), &value) == 0)
    result->makeReals(1)[0] = value;
  return FUNC_OK;
}

FUNC_ERROR getDotParamNames(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                            const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  std::vector<ParamLookupResult> parameters;
  CKTlistParamLookups(circuit, &parameters);
  std::vector<std::string> names;
  for (const ParamLookupResult& p : parameters)
    names.emplace_back(p.name.c_str());
  // A circuit without parameters still gets here and passes an empty list on, unlike
  // getPrintValues.
  makeTexts(result, names);
  return FUNC_OK;
}

FUNC_ERROR getAnalysisLines(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                            const ScpParseContext&, const FunctionRunTime&) {
  std::vector<NetlistLine*> lines;
  // Taken from the deck, not from the circuit description, so the query does not depend on a
  // description being there.
  getCurrentSimulation()->deck().getAnalysisLines(lines);
  std::vector<std::string> texts;
  for (const NetlistLine* line : lines)
    texts.emplace_back(line->text.c_str());
  makeTexts(result, texts);
  return FUNC_OK;
}

// One body for the three names of the query.
FUNC_ERROR getEmbeddedFilePath(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                               const ScpParseContext&, const FunctionRunTime&) {
  const Simulation* simulation = getCurrentSimulation();
  const YString name(textElement(args, 0));
  // The description is asked when there is one; the deck answers only while there is none, not
  // when the description fails to find the name.
  const YString path = simulation->circuitDescription() ? simulation->circuitDescription()->findEmbeddedFile(name)
                                                        : simulation->deck().getEmbeddedFilePath(name);
  // Makes exactly one text in either case, even if the path is empty.
  makeTexts(result, std::vector<std::string>{path.c_str()});
  return FUNC_OK;
}

FUNC_ERROR openListFile(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>, const ScpParseContext&,
                        const FunctionRunTime&) {
  const RunRequest request = getCurrentSimulation()->request();
  // Without a list file in the request nothing is opened and no value is made. Otherwise the
  // number from scp_OpenUserFile goes to the script unchanged, so a failed open is not reported as
  // an error here.
  if (!request.listFile.isEmpty())
    result->makeReals(1)[0] = scp_OpenUserFile(request.listFile.c_str(), "aN");
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/NetlistQueryFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
// Only the first element of each table is given; the language sets the rest to zero.
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kNoArgsNumeric[kMostFunctionArgs] = {argNumeric};
const argType kText[kMostFunctionArgs] = {argText};

// The counts after the table are 1, 1 where the body reads argument 0, and 0, 0 elsewhere; keep
// them in step with the bodies.
FuncInfo printInfo("GetPrintValues", kNoArgsNumeric, 0, 0, getPrintValues, kOption);
FuncDef printDef(printInfo);
FuncLoc printLoc("GetPrintValues", kSource, __LINE__, getPrintValues);
FuncInfo paramValueInfo("GetDotParamValue", kText, 1, 1, getDotParamValue, kOption);
FuncDef paramValueDef(paramValueInfo);
FuncLoc paramValueLoc("GetDotParamValue", kSource, __LINE__, getDotParamValue);
FuncInfo paramNamesInfo("GetDotParamNames", kNoArgs, 0, 0, getDotParamNames, kOption);
FuncDef paramNamesDef(paramNamesInfo);
FuncLoc paramNamesLoc("GetDotParamNames", kSource, __LINE__, getDotParamNames);
FuncInfo analysisLinesInfo("GetAnalysisLines", kNoArgs, 0, 0, getAnalysisLines, kOption);
FuncDef analysisLinesDef(analysisLinesInfo);
FuncLoc analysisLinesLoc("GetAnalysisLines", kSource, __LINE__, getAnalysisLines);
// This name, GetDotFilePath and GetDotFileScript run the same body, so a change to it shows under
// all three.
FuncInfo embeddedInfo("GetEmbeddedFileName", kText, 1, 1, getEmbeddedFilePath, kOption);
FuncDef embeddedDef(embeddedInfo);
FuncLoc embeddedLoc("GetEmbeddedFileName", kSource, __LINE__, getEmbeddedFilePath);
FuncInfo filePathInfo("GetDotFilePath", kText, 1, 1, getEmbeddedFilePath, kOption);
FuncDef filePathDef(filePathInfo);
FuncLoc filePathLoc("GetDotFilePath", kSource, __LINE__, getEmbeddedFilePath);
// Has a FunctionOption of its own, with 0 first where the shared kOption has 1.
FuncInfo listFileInfo("OpenListFile", kText, 0, 0, openListFile, FunctionOption{0, 0, 0});
FuncDef listFileDef(listFileInfo);
FuncLoc listFileLoc("OpenListFile", kSource, __LINE__, openListFile);
FuncInfo fileScriptInfo("GetDotFileScript", kText, 1, 1, getEmbeddedFilePath, kOption);
FuncDef fileScriptDef(fileScriptInfo);
FuncLoc fileScriptLoc("GetDotFileScript", kSource, __LINE__, getEmbeddedFilePath);

} // namespace
