// Script functions over the simulator's expression syntax, on an empty
// scratch circuit so that they need no netlist: "SubstituteSimExpression"
// renames the nodes, functions and operators of an expression;
// "ParseSimExpression" checks one and lists the parameter, node and device
// names it uses, with functions and devices renamed in the printed text.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "platform/support/SpiceStream.h"
#include "platform/support/Tokenizer.h"
#include "platform/results/ScriptFunction.h"

namespace {

using NameMap = std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual>;

void mapName(const NameMap& map, YString& out, const char* name) {
  const auto found = map.find(name ? name : "");
  out = YString(found != map.end() ? found->second : std::string(name ? name : ""));
}

// The renames of one substitution: functions (with probe names and operator
// symbols) and nodes; of two pairs for one name the first holds.
struct SubstitutionTables {
  NameMap functions;
  NameMap nodes;

  static void function(YString& out, const char* name, void* data) {
    mapName(static_cast<SubstitutionTables*>(data)->functions, out, name);
  }
  static void node(YString& out, const char* name, void* data) {
    mapName(static_cast<SubstitutionTables*>(data)->nodes, out, name);
  }
  static void unchanged(YString& out, const char* name, void*) { out = YString(name ? name : ""); }
};

// Pairs element i of argument k with element i of argument k + 1.
void collectNamePairs(const FuncArgs& args, int k, NameMap& map) {
  const char* const* oldNames = args.getStrings(k);
  const char* const* newNames = args.getStrings(k + 1);
  if (!oldNames || !newNames)
    return;
  const std::int64_t count = std::min(args.getLength(k), args.getLength(k + 1));
  for (std::int64_t i = 0; i < count; ++i)
    map.emplace(oldNames[i], newNames[i]);
}

const char* firstElement(const FuncArgs& args, int k) {
  const char* const* strings = args.getStrings(k);
  return strings && args.getLength(k) > 0 ? strings[0] : nullptr;
}

FUNC_ERROR substituteSimExpression(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                   const ScpParseContext&, const FunctionRunTime&) {
  SubstitutionTables tables;
  collectNamePairs(args, 1, tables.nodes);
  if (args.getCount() > 3)
    collectNamePairs(args, 3, tables.functions);
  const char* text = firstElement(args, 0);
  ScratchCircuit circuit;
  YString out;
  bool error = false;
  const ExprNameMappers mappers{SubstitutionTables::unchanged, SubstitutionTables::node,
                                SubstitutionTables::unchanged, SubstitutionTables::function};
  CKTsubstituteExpression(out, circuit, &tables, text ? text : "", mappers, ExpressionPrintOptions{0, true, true},
                          &error);
  result->makeStrings(1)[0] = ost_CopyString(out.str());
  return FUNC_OK;
}

// Names in order of first appearance, letter case ignored.
struct NameSet {
  std::vector<std::string> names;
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> index;

  void add(const char* name) {
    if (index.emplace(name, static_cast<int>(names.size())).second)
      names.emplace_back(name);
  }
};

// What ParseSimExpression gathers while the expression is printed.
struct ExpressionNameTables {
  NameSet parameters;
  NameSet nodes;
  NameSet devices;
  NameMap functionRenames;
  NameMap deviceRenames;

  static ExpressionNameTables& of(void* data) { return *static_cast<ExpressionNameTables*>(data); }
  static void collectParameterName(YString& out, const char* name, void* data) {
    of(data).parameters.add(name ? name : "");
    out = YString(name ? name : "");
  }
  static void collectNodeName(YString& out, const char* name, void* data) {
    of(data).nodes.add(name ? name : "");
    out = YString(name ? name : "");
  }
  static void collectDeviceName(YString& out, const char* name, void* data) {
    of(data).devices.add(name ? name : "");
    mapName(of(data).deviceRenames, out, name);
  }
  static void renameFunction(YString& out, const char* name, void* data) {
    mapName(of(data).functionRenames, out, name);
  }
};

// Each element "old<separator>new" of the argument; the later of two renames
// of one name holds, elements without both parts are ignored.
void readRenames(const FuncArgs& args, int k, const char* separator, NameMap& map) {
  const char* const* elements = args.getStrings(k);
  for (std::int64_t i = 0; elements && i < args.getLength(k); ++i) {
    const std::vector<YString> parts = sp_SplitTokens(elements[i], separator);
    if (parts.size() >= 2)
      map[parts[0].str()] = parts[1].str();
  }
}

bool hasWord(const FuncArgs& args, int k, const char* word) {
  const char* const* elements = args.getStrings(k);
  for (std::int64_t i = 0; elements && i < args.getLength(k); ++i)
    if (YString(elements[i]).equalsNoCase(word))
      return true;
  return false;
}

// Laplace mode leaves the variable s out: "s", and s followed by a digit.
bool isLaplaceVariable(const std::string& name) {
  if (name.empty() || (name[0] != 's' && name[0] != 'S'))
    return false;
  return name.size() == 1 || (name[1] >= '0' && name[1] <= '9');
}

// The text of netlist lines: their logical lines joined with line ends.
std::string netlistText(const char* text) {
  std::unique_ptr<SpiceStream> stream = NewSpiceStream(text, 0);
  std::string joined;
  YString line;
  int lineNumber = 0;
  while (stream->gets(line, lineNumber))
    joined += (joined.empty() ? "" : "\n") + line.str();
  return joined;
}

void appendGroup(std::vector<std::string>& texts, const std::vector<std::string>& names) {
  texts.push_back(std::to_string(names.size()));
  texts.insert(texts.end(), names.begin(), names.end());
}

FUNC_ERROR parseSimExpression(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  ExpressionNameTables tables;
  readRenames(args, 1, ",", tables.functionRenames);
  readRenames(args, 2, ">", tables.deviceRenames);
  const bool netlist = hasWord(args, 3, "spice");
  const bool laplace = hasWord(args, 3, "laplace");
  const char* given = firstElement(args, 0);
  const std::string text = netlist ? netlistText(given ? given : "") : std::string(given ? given : "");

  ScratchCircuit circuit;
  YString out;
  bool error = false;
  const ExprNameMappers mappers{ExpressionNameTables::collectParameterName, ExpressionNameTables::collectNodeName,
                                ExpressionNameTables::collectDeviceName, ExpressionNameTables::renameFunction};
  CKTsubstituteExpression(out, circuit, &tables, text.c_str(), mappers, ExpressionPrintOptions{0, true, false},
                          &error);
  if (error)
    return FUNC_OK;
  std::vector<std::string> parameters;
  for (const std::string& name : tables.parameters.names)
    if (!laplace || !isLaplaceVariable(name))
      parameters.push_back(name);
  std::vector<std::string> texts{out.str()};
  appendGroup(texts, parameters);
  appendGroup(texts, tables.nodes.names);
  appendGroup(texts, tables.devices.names);
  char** slots = result->makeStrings(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    slots[i] = ost_CopyString(texts[i]);
  return FUNC_OK;
}

constexpr const char* kFile = "reader/expressions/ExpressionScriptFunctions.cpp";
const argType kFiveTexts[kMostFunctionArgs] = {argText, argText, argText, argText, argText};
constexpr FunctionOption kOption{1, 0, 0};

FuncInfo substituteSimExpressionInfo("SubstituteSimExpression", kFiveTexts, 3, 5, substituteSimExpression, kOption);
FuncDef substituteSimExpressionDef(substituteSimExpressionInfo);
FuncLoc substituteSimExpressionLoc("SubstituteSimExpression", kFile, __LINE__, substituteSimExpression);

FuncInfo parseSimExpressionInfo("ParseSimExpression", kFiveTexts, 1, 4, parseSimExpression, kOption);
FuncDef parseSimExpressionDef(parseSimExpressionInfo);
FuncLoc parseSimExpressionLoc("ParseSimExpression", kFile, __LINE__, parseSimExpression);

} // namespace
