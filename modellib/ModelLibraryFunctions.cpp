// The model-library script functions: the library's errors, files, change
// state and stamp, the models of one library file, the location of a model
// and the text of its definition.
#include <algorithm>
#include <string>
#include <vector>

#include "modellib/DefinitionText.h"
#include "modellib/ModelDefinitionLookup.h"
#include "platform/results/ScriptFunction.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

using Strings = std::vector<std::string>;

// Lets scripts query and change the model library. The functions read text arguments with the
// small helpers, work on a ModelLibrary made for the call (directly or through
// findModelDefinition) that reports to the caller's message handler, and return strings or a
// single real. They return FUNC_OK even when nothing is found; a search then just leaves the
// result unset. The objects at the end tie script names to functions.
void returnStrings(FuncResult* result, const Strings& strings) {
  char** slots = result->makeStrings(strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i)
    slots[i] = ost_CopyString(strings[i]);
}

// Element i of argument n; empty when absent.
YString textArg(const FuncArgs& args, int n, std::int64_t i = 0) {
  // A missing argument (no strings) and an index past its length both give the empty text, so
  // callers need no checks of their own. `i` must not be negative.
  const char* const* strings = args.getStrings(n);
  return strings && i < args.getLength(n) ? YString(strings[i]) : YString();
}

// Keeps the order of the elements, and empty ones too.
YList<YString> argList(const FuncArgs& args, int n) {
  YList<YString> list;
  for (std::int64_t i = 0; i < args.getLength(n); ++i)
    list.add(textArg(args, n, i));
  return list;
}

// The option may be any element of the argument, in any case: "Header" matches "header".
bool hasOption(const FuncArgs& args, int n, const char* option) {
  for (std::int64_t i = 0; i < args.getLength(n); ++i)
    if (textArg(args, n, i).equalsNoCase(option))
      return true;
  return false;
}

// An absent simulator and an empty one both mean "Quorvane".
YString simulatorArg(const FuncArgs& args, int n) {
  const YString simulator = textArg(args, n);
  return simulator.isEmpty() ? YString("Quorvane") : simulator;
}

FUNC_ERROR getModelLibraryErrors(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                                 const ScpParseContext&, const FunctionRunTime&) {
  ModelLibrary library({}, false, messages.get());
  std::vector<YString> errors;
  library.getErrors(errors);
  // Cleared only after the errors were copied out, so that a call takes them away and a later one
  // does not return them again.
  library.clearErrors();
  Strings texts;
  for (const YString& e : errors)
    texts.push_back(e.str());
  returnStrings(result, texts);
  return FUNC_OK;
}

FUNC_ERROR getLibraryModels(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                            const ScpParseContext&, const FunctionRunTime&) {
  // Any other second argument, or none, lists the system models as well.
  const bool userModelsOnly = textArg(args, 1).equalsNoCase("usermodelsonly");
  ModelLibrary library({textArg(args, 0)}, false, messages.get());
  library.loadLibrary();
  library.rewindGroups();
  CatalogTable table(101);
  // Gathers the entries of all groups in one table before any line is made.
  while (library.nextGroup())
    library.collectEntries(table, nullptr);
  Strings lines;
  table.forEach([&](const CatalogEntry& e) {
    if (userModelsOnly && e.systemModel)
      return;
    // One model per line, six fields joined by ';'. The name comes first, which makes the sort
    // below go by name; the flag is written as a word and the last value as an integer.
    lines.push_back(e.name.str() + ";" + e.libraryText.str() + ";" + std::to_string(e.libraryNumber) + ";" +
                    e.column3.str() + ";" + (e.libraryFlag ? "true" : "false") + ";" +
                    std::to_string(static_cast<std::int32_t>(e.libraryValue)));
  });
  // With no model left the result stays unset, whereas getModelFiles returns an empty list.
  if (lines.empty())
    return FUNC_OK;
  // Puts the lines in an order that does not depend on the table's; case is ignored.
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return sp_CompareNoCase(a, b) < 0; });
  returnStrings(result, lines);
  return FUNC_OK;
}

FUNC_ERROR findModel(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                     const ScpParseContext&, const FunctionRunTime&) {
  SymbolLoc location;
  int pins = -1;
  // Needs a name and a type; the simulator may be left out. The terminal count is not passed on.
  if (findModelDefinition(textArg(args, 0), textArg(args, 1), simulatorArg(args, 2), location, pins, YString(),
                          messages.get()))
    returnStrings(result, {location.path.str(), std::to_string(location.lineNumber + 1)});
  return FUNC_OK;
}

FUNC_ERROR modelLibsChanged(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                            const ScpParseContext&, const FunctionRunTime&) {
  // Script results here are text or reals, so the yes or no goes out as 1 or 0.
  result->makeReals(1)[0] = ModelLibrary({}, false, messages.get()).hasChanged() ? 1.0 : 0.0;
  return FUNC_OK;
}

FUNC_ERROR getModelLibraryIdStamp(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                                  const ScpParseContext&, const FunctionRunTime&) {
  YString stamp;
  // Only "fullid", in any case, asks for the full form; without an argument the flag is false.
  ModelLibrary({}, false, messages.get()).getIdStamp(stamp, textArg(args, 0).equalsNoCase("fullid"));
  returnStrings(result, {stamp.str()});
  return FUNC_OK;
}

FUNC_ERROR getModelFiles(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                         const ScpParseContext&, const FunctionRunTime&) {
  YList<YString> files;
  ModelLibrary({}, false, messages.get()).getModelFiles(files);
  Strings texts;
  for (const YString& f : files)
    texts.push_back(f.str());
  returnStrings(result, texts);
  return FUNC_OK;
}

FUNC_ERROR removeModelFile(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                           const ScpParseContext&, const FunctionRunTime&) {
  // All elements of the first argument go to the library in one call, and its return value becomes
  // the result.
  result->makeReals(1)[0] = ModelLibrary({}, false, messages.get()).removeModelFiles(argList(args, 0));
  return FUNC_OK;
}

FUNC_ERROR addModelFiles(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                         const ScpParseContext&, const FunctionRunTime&) {
  result->makeReals(1)[0] = ModelLibrary({}, false, messages.get()).addModelFiles(argList(args, 0));
  return FUNC_OK;
}

// The first argument holds the name and, as an optional second element, the preferred file. Then
// come the type, the simulator and the options, where "header" and "literal" may be given together
// in any order.
FUNC_ERROR getDeviceDefinition(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler> messages,
                               const ScpParseContext&, const FunctionRunTime&) {
  const YString name = textArg(args, 0);
  SymbolLoc location;
  int pins = -1;
  if (!findModelDefinition(name, textArg(args, 1), simulatorArg(args, 2), location, pins, textArg(args, 0, 1),
                           messages.get()))
    return FUNC_OK;
  const bool header = hasOption(args, 3, "header");
  const std::optional<Strings> lines =
      hasOption(args, 3, "literal") ? literalDefinitionText(location, name, header) : definitionText(location, header);
  // Without "literal" an unreadable file gives no lines and the result stays unset; with it there
  // are at least the heading lines.
  if (lines)
    returnStrings(result, *lines);
  return FUNC_OK;
}

constexpr const char* kSource = "modellib/ModelLibraryFunctions.cpp";
// Just the first element is named; the others are value-initialised.
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kTexts[kMostFunctionArgs] = {argText, argText, argText, argText, argText};
constexpr FunctionOption kOption{1, 0, 0};

// Each function has three objects. The FuncInfo must stand before the FuncDef built from it, as
// objects in one file are initialised in the order of their definitions. The script name appears
// in both the FuncInfo and the FuncLoc, so a change has to be made twice.
FuncInfo errorsInfo("GetModelLibraryErrors", kNoArgs, 0, 0, getModelLibraryErrors, kOption);
FuncDef errorsDef(errorsInfo);
// __LINE__ is the line of this registration, not that of the function.
FuncLoc errorsLoc("GetModelLibraryErrors", kSource, __LINE__, getModelLibraryErrors);
FuncInfo definitionInfo("GetDeviceDefinition", kTexts, 2, 5, getDeviceDefinition, kOption);
FuncDef definitionDef(definitionInfo);
FuncLoc definitionLoc("GetDeviceDefinition", kSource, __LINE__, getDeviceDefinition);
FuncInfo modelsInfo("GetLibraryModels", kTexts, 1, 2, getLibraryModels, kOption);
FuncDef modelsDef(modelsInfo);
FuncLoc modelsLoc("GetLibraryModels", kSource, __LINE__, getLibraryModels);
FuncInfo findInfo("FindModel", kTexts, 2, 3, findModel, kOption);
FuncDef findDef(findInfo);
FuncLoc findLoc("FindModel", kSource, __LINE__, findModel);
FuncInfo changedInfo("ModelLibsChanged", kNoArgs, 0, 0, modelLibsChanged, kOption);
FuncDef changedDef(changedInfo);
FuncLoc changedLoc("ModelLibsChanged", kSource, __LINE__, modelLibsChanged);
FuncInfo stampInfo("GetModelLibraryIdStamp", kTexts, 0, 1, getModelLibraryIdStamp, kOption);
FuncDef stampDef(stampInfo);
FuncLoc stampLoc("GetModelLibraryIdStamp", kSource, __LINE__, getModelLibraryIdStamp);
FuncInfo filesInfo("GetModelFiles", kNoArgs, 0, 0, getModelFiles, kOption);
FuncDef filesDef(filesInfo);
FuncLoc filesLoc("GetModelFiles", kSource, __LINE__, getModelFiles);
FuncInfo removeInfo("RemoveModelFile", kTexts, 1, 1, removeModelFile, kOption);
FuncDef removeDef(removeInfo);
FuncLoc removeLoc("RemoveModelFile", kSource, __LINE__, removeModelFile);
FuncInfo addInfo("AddModelFiles", kTexts, 1, 1, addModelFiles, kOption);
FuncDef addDef(addInfo);
FuncLoc addLoc("AddModelFiles", kSource, __LINE__, addModelFiles);

} // namespace
