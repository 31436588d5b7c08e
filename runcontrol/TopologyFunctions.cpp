// The script functions that describe the built circuit itself: node names by
// equation number, expression-valued parameters, the findings of the model
// audits, the node pairs that the matrix stamps join, and the nodes without
// a path to ground.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "analysis/reports/RunStatistics.h"
#include "analysis/reports/Topology.h"
#include "devices/DevicePasses.h"
#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DeviceAuditRecords.h"
#include "runcontrol/CircuitQueryResults.h"
#include "runcontrol/NodeNameOrder.h"

namespace {

using namespace circuit_query;

// The name under which a finding code is reported.
const char* auditFindingName(int code) {
  // The finding code is the index into this table, so the order is fixed and a new name must sit
  // at the position of its code. Code 0 has an empty name.
  static constexpr const char* kNames[] = {"",
                                           "If_Discontinuity",
                                           "Sgn_Discontinuity",
                                           "Stp_Discontinuity",
                                           "Floor_Discontinuity",
                                           "DivideByZero",
                                           "DivideByVar",
                                           "ValueTooSmall",
                                           "ValueTooLarge",
                                           "Diode_Discontinuity",
                                           "undefined"};
  // Both bounds are tested before indexing: 5 gives "DivideByZero" and 10 gives the table's own
  // "undefined", while -1 or 11 gives "unknown".
  return code >= 0 && code < static_cast<int>(std::size(kNames)) ? kNames[code] : "unknown";
}

// Returns the names in the order in which CKTgetNodeNames fills them. With a circuit makeTexts is
// called even for an empty list; without one there is no result.
FUNC_ERROR getNodeNames(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                        const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YVector<YString> names;
  CKTgetNodeNames(circuit, names);
  makeTexts(result, names);
  return FUNC_OK;
}

// One line per parameter: name, expression and line number, joined by semicolons. The expression
// is copied unescaped, so a semicolon inside it would shift the fields after it.
FUNC_ERROR getParameterExpressions(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                   const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YVector<ParamExpressionInfo> parameters;
  CKTgetParameterExpressions(circuit, parameters);
  std::vector<std::string> lines;
  for (const ParamExpressionInfo& p : parameters)
    lines.push_back(std::string(p.name.c_str()) + ";" + p.expression.c_str() + ";" + std::to_string(p.line));
  if (!lines.empty())
    makeTexts(result, lines);
  return FUNC_OK;
}

// Runs the model audit on the current circuit and gives one line per finding: the instance, the
// model, the finding's name and the condition. No findings means no result.
FUNC_ERROR simulationAudit(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                           const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YList<AuditEntry> findings;
  CKTmodelAudit(circuit, &findings);
  std::vector<std::string> lines;
  for (const AuditEntry& e : findings) {
    std::string line = e.instanceName.c_str();
    // The parameter is joined to the instance with a dot, as in "m1.w", and the dot is left out
    // when there is no parameter. The number of semicolon fields is therefore the same in both
    // cases.
    if (!e.parameterName.isEmpty())
      line += std::string(".") + e.parameterName.c_str();
    lines.push_back(line + ";" + e.modelName.c_str() + ";" + auditFindingName(e.code) + ";" + e.condition.c_str());
  }
  if (!lines.empty())
    makeTexts(result, lines);
  return FUNC_OK;
}

// The name of the node with that equation number; false when none has it.
bool nodeName(Circuit* circuit, int number, std::string& name) {
  CKTnode* node = nullptr;
  // A nonzero return, a null node and a null name all count as not found, and `name` is then left
  // unchanged.
  if (CKTfindNodeByNumber(circuit, &node, number) != 0 || !node || !node->name)
    return false;
  name = node->name;
  return true;
}

// Gives one line per link: both node names, a 1 or 0 for a stamp link, a 1 or 0 for a branch link,
// and the owning devices separated by commas. For example, "in;out;1;0;C1,R2" is a stamp link
// owned by C1 and R2.
FUNC_ERROR simulationTopology(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  TopologyLinks links;
  CKTbuildTopology(circuit, links);
  std::vector<std::string> lines;
  for (const auto& [pair, link] : links) {
    std::string a, b;
    // If either end has no name, an empty line takes the link's place, so the result has exactly
    // as many lines as there are links.
    if (!nodeName(circuit, link.nodeA, a) || !nodeName(circuit, link.nodeB, b)) {
      lines.emplace_back();
      continue;
    }
    // The owners in name order, so that a circuit always lists alike.
    std::vector<std::string> owners(link.instances.begin(), link.instances.end());
    std::sort(owners.begin(), owners.end(),
              [](const std::string& x, const std::string& y) { return sp_CompareNoCase(x, y) < 0; });
    std::string devices;
    // The comma goes before each owner except the first, so there is no leading or trailing one.
    for (const std::string& owner : owners)
      devices += (devices.empty() ? "" : ",") + owner;
    lines.push_back(a + ";" + b + ";" + (link.viaStamp ? "1" : "0") + ";" + (link.viaBranch ? "1" : "0") + ";" +
                    devices);
  }
  makeTexts(result, lines);
  return FUNC_OK;
}

// Turns the three-way compareNodeNames into the less-than that std::set needs. Names that compare
// as 0 are one element, which governs duplicates, lookups and the listing order alike.
struct NodeNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return compareNodeNames(a, b) < 0; }
};
using NodeNameSet = std::set<std::string, NodeNameLess>;

// Turns equation numbers into a sorted set of names. Numbers without a named node are dropped, and
// so are internal nodes unless asked for, so the set can be smaller than the list.
NodeNameSet nodeNameSet(Circuit* circuit, const YList<int>& numbers, bool includeInternal) {
  NodeNameSet names;
  for (int number : numbers) {
    CKTnode* node = nullptr;
    if (CKTfindNodeByNumber(circuit, &node, number) != 0 || !node || !node->name)
      continue;
    if (node->kind == NodeInternal && !includeInternal)
      continue;
    // A name equal to one already present is ignored, so the first spelling stays.
    names.insert(node->name);
  }
  return names;
}

// Returns the count of DC-open nodes, the count of HF-open nodes, then the DC names followed by
// the HF names. The names start at index 2, and the first count tells where the HF names begin.
FUNC_ERROR locateOpenNodes(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                           const ScpParseContext&, const FunctionRunTime&) {
  const bool includeInternal = hasWord(args, 0, "internal");
  const bool keepDcInHf = hasWord(args, 0, "dcwithhf");
  Circuit* circuit = currentCircuit();
  if (!circuit)
    return FUNC_OK;
  YList<int> hfOpen, dcOpen;
  // The HF list is the first output here although DC comes first in the result; both are
  // YList<int>, so swapping them would still compile.
  CKTlocateOpenNodes(circuit, hfOpen, dcOpen);
  const NodeNameSet dc = nodeNameSet(circuit, dcOpen, includeInternal);
  NodeNameSet hf = nodeNameSet(circuit, hfOpen, includeInternal);
  // The set's order already makes names equal ignoring case the same element.
  if (!keepDcInHf)
    std::erase_if(hf, [&](const std::string& name) { return dc.contains(name); });
  // The counts must be taken after the removal above. With DC {a, b} and HF {b, c} the result is
  // 2, 1, a, b, c; with "dcwithhf" it is 2, 2, a, b, b, c.
  std::vector<std::string> lines{std::to_string(dc.size()), std::to_string(hf.size())};
  lines.insert(lines.end(), dc.begin(), dc.end());
  lines.insert(lines.end(), hf.begin(), hf.end());
  makeTexts(result, lines);
  return FUNC_OK;
}

constexpr const char* kSource = "runcontrol/TopologyFunctions.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kText[kMostFunctionArgs] = {argText};

// The handlers are not called directly in this file; they are reached through these objects, so a
// new function also needs its own FuncInfo, FuncDef and FuncLoc, in that order.
FuncInfo nodeNamesInfo("GetNodeNames", kNoArgs, 0, 0, getNodeNames, kOption);
FuncDef nodeNamesDef(nodeNamesInfo);
FuncLoc nodeNamesLoc("GetNodeNames", kSource, __LINE__, getNodeNames);
FuncInfo expressionsInfo("GetParameterExpressions", kNoArgs, 0, 0, getParameterExpressions, kOption);
FuncDef expressionsDef(expressionsInfo);
FuncLoc expressionsLoc("GetParameterExpressions", kSource, __LINE__, getParameterExpressions);
FuncInfo auditInfo("SimulationAudit", kNoArgs, 0, 0, simulationAudit, kOption);
FuncDef auditDef(auditInfo);
FuncLoc auditLoc("SimulationAudit", kSource, __LINE__, simulationAudit);
FuncInfo topologyInfo("SimulationTopology", kNoArgs, 0, 0, simulationTopology, kOption);
FuncDef topologyDef(topologyInfo);
FuncLoc topologyLoc("SimulationTopology", kSource, __LINE__, simulationTopology);
// The counts 0, 1 make the text optional: both words only change the defaults, which leave out
// internal nodes and list a node open in both ways under DC alone.
FuncInfo openNodesInfo("LocateOpenNodes", kText, 0, 1, locateOpenNodes, kOption);
FuncDef openNodesDef(openNodesInfo);
FuncLoc openNodesLoc("LocateOpenNodes", kSource, __LINE__, locateOpenNodes);

} // namespace
