// Which nodes receive automatic shunt elements, and the rebuild of the batch
// around the shunt capacitors.
#include "devices/batch/ShuntElements.h"

#include <string>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/ShuntOptions.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/batch/CapacitorSetupData.h"

namespace {

// Chooses the nodes that receive an automatic element to ground, and adds or removes those
// elements. Both adders walk the node list and pass over ground, branch nodes, ineligible nodes
// and, on request, nodes already joined to ground. Resistors go through the ordinary registration,
// while capacitors are appended directly to the definitions as one block without handles. Removal
// cuts the list back to shuntStart, so that block must still be its tail by then.
const char* shuntName(Circuit* circuit, const char* prefix, const CKTnode* node) {
  const std::string text = std::string(prefix) + (node->name ? node->name : "") + "_0";
  const char* interned = nullptr;
  CKTinternNameOut(circuit, &interned, text.c_str());
  return interned;
}

// A node number beyond the marks counts as unmarked, so callers need not size the marks to the
// highest node first.
bool isMarked(const YVector<bool>& marks, int node) {
  return node >= 0 && static_cast<std::size_t>(node) < marks.size() && marks[node];
}

YVector<bool> unmarkedNodes(const Circuit* circuit) {
  return YVector<bool>(static_cast<std::size_t>(circuit->nodeCount > 0 ? circuit->nodeCount : 1));
}

} // namespace

bool CKTshuntNodeEligible(const CKTnode* node, const ShuntOptions* options) {
  // Comes before the subcircuit test, so includeSubcircuitNodes alone does not admit internal
  // nodes.
  if (node->kind == NodeInternal && !options->includeInternalNodes)
    return false;
  if (options->includeSubcircuitNodes)
    return true;
  const std::string_view name = node->name ? node->name : "";
  // The last dot ends the subcircuit path: for x1.x2.out the set is asked for x1.x2. A name
  // without a dot is at top level and passes whatever the set holds.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return true;
  if (options->eligibleSubcircuits.size() == 0)
    return false;
  return options->eligibleSubcircuits.contains(YString(name.substr(0, dot)));
}

void CKTcapMarkGroundedNodes(Circuit* circuit, YVector<bool>& marks, int kind) {
  if (marks.empty())
    marks.resize(1);
  marks[0] = true;
  const CapacitorSetupData* data = CKTcapSetupData(circuit);
  const YVector<CapacitorElemDef>& list = kind != 0 ? data->conductances : data->capacitors;
  bool changed = true;
  // Repeats until a pass marks nothing, because elements may be listed in any order. With (2,1)
  // before (1,0), the first pass marks node 1, the second marks node 2 and the third ends the
  // loop. Marks are never cleared, so it terminates.
  while (changed) {
    changed = false;
    for (const CapacitorElemDef& def : list) {
      const int a = capGroundMapped(def.ctrlPos);
      const int b = capGroundMapped(def.ctrlNeg);
      // Controlled conductances never join nodes.
      if (a != capGroundMapped(def.outPos) || b != capGroundMapped(def.outNeg) || a < 0 || b < 0)
        continue;
      const bool markedA = isMarked(marks, a);
      // Equal marks tell nothing new: either both ends already reach ground, or neither does yet
      // and a later pass may decide.
      if (markedA == isMarked(marks, b))
        continue;
      const int other = markedA ? b : a;
      if (static_cast<std::size_t>(other) >= marks.size())
        marks.resize(other + 1);
      marks[other] = true;
      changed = true;
    }
  }
}

int CKTaddShuntResistors(Circuit* circuit, double conductance, const ShuntOptions* options) {
  YVector<bool> marks = unmarkedNodes(circuit);
  // Marked before the first shunt is added, so the shunts themselves do not count as connections
  // to ground.
  if (options->skipConnectedNodes)
    CKTcapMarkGroundedNodes(circuit, marks, 1);
  for (const CKTnode* node = circuit->nodeList; node; node = node->next) {
    if (isMarked(marks, node->number) || node->kind == NodeBranch || node->number == 0 ||
        !CKTshuntNodeEligible(node, options))
      continue;
    int handle = 0;
    devif_AddConductance(circuit, node->number, 0, conductance, &handle, shuntName(circuit, "$RSHUNT_", node));
  }
  return OK;
}

int CKTaddShuntCapacitors(Circuit* circuit, double capacitance, const ShuntOptions* options) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  // Written as a negated comparison so that a NaN value is turned away as well.
  if (data->shuntCount != 0 || !(capacitance > 0.0))
    return OK;
  // Saved before the rebuild, and statesAfterShunts after it, so that the pair brackets the state
  // slots the rebuild takes.
  data->statesBeforeShunts = circuit->numStates;
  data->shuntStart = static_cast<int>(data->capacitors.size());
  YVector<bool> marks = unmarkedNodes(circuit);
  if (options->skipConnectedNodes)
    CKTcapMarkGroundedNodes(circuit, marks, 0);
  for (const CKTnode* node = circuit->nodeList; node; node = node->next) {
    // Ground carries no equation: a shunt there would only stamp the sink cell.
    if (node->number == 0 || isMarked(marks, node->number) || node->kind == NodeBranch ||
        !CKTshuntNodeEligible(node, options) || !circuit->solver->hasElement(circuit->matrix, node->number, node->number))
      continue;
    CapacitorElemDef def;
    def.value = capacitance;
    // Equal control and output nodes make this a two-terminal element rather than a controlled
    // one.
    def.ctrlPos = def.outPos = node->number;
    def.ctrlNeg = def.outNeg = 0;
    def.name = shuntName(circuit, "$CSHUNT_", node);
    data->capacitors.push_back(def);
  }
  // When no node qualified this is 0, and a later removal returns at once.
  data->shuntCount = static_cast<int>(data->capacitors.size()) - data->shuntStart;
  data->clearRunTimeData();
  CKTcapRebuild(circuit);
  CKTcapRebindMatrix(circuit, 0);
  data->statesAfterShunts = circuit->numStates;
  return OK;
}

int CKTremoveShuntCapacitors(Circuit* circuit) {
  CapacitorSetupData* data = CKTcapSetupData(circuit);
  if (data->shuntCount <= 0)
    return OK;
  // Read before the rebuild below, so that the comparison sees the count as it stood on entry.
  const int statesNow = circuit->numStates;
  const int statesAfterShunts = data->statesAfterShunts;
  data->capacitors.resize(static_cast<std::size_t>(data->shuntStart));
  // Capacitors added later take the shunts' indices without their probes.
  if (data->capacitorProbes.size() > data->capacitors.size())
    data->capacitorProbes.resize(data->capacitors.size());
  data->shuntCount = 0;
  data->clearRunTimeData();
  CKTcapRebuild(circuit);
  CKTcapRebindMatrix(circuit, 0);
  // If the count went from 100 to 140 with the shunts and is still 140, it returns to 100. At 150
  // something else holds slots above them, so the count is not wound back.
  if (statesNow == statesAfterShunts)
    circuit->numStates = data->statesBeforeShunts;
  data->statesBeforeShunts = -1;
  data->statesAfterShunts = -1;
  return OK;
}
