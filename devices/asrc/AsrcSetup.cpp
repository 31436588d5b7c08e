// The arbitrary source's setup (expression preparation, branch, state block,
// controlling branches), its matrix binding in the order the loads walk the
// cells, the branch lookup and node renumbering.
#include <functional>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "devices/asrc/Asrc.h"
#include "devices/asrc/AsrcControlNodes.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/BranchLookup.h"
#include "devices/support/InstanceBinding.h"

namespace {

// The kind code the expression engine receives.
int engineKindCode(int kind) {
  // The codes are written out so that the engine's numbering does not hang on the values of the
  // ASRC_ constants; a kind outside the four gets 4.
  switch (kind) {
  case ASRC_VOLTAGE:
    return 0;
  case ASRC_CURRENT:
    return 1;
  case ASRC_CHARGE:
    return 2;
  case ASRC_FLUX:
    return 3;
  default:
    return 4;
  }
}

// The state block: time and value of the latest load (for the slew limit)
// and the convergence test's reference magnitude; the charge, flux and
// integrator forms add their integrated quantity, its derivative and its
// truncation slot, as 16-byte values in the wider precisions.
void reserveStates(Circuit* circuit, ASRCinstance& a, int* stateCount) {
  const bool wide = circuit->precisionMode != PrecisionDouble;
  int size = 3;
  int alignment = 1;
  if (ASRCintegrates(a)) {
    size = wide ? 10 : 6;
    alignment = wide ? 2 : 1;
    // The integrating forms have no slew limit, so a "maxslew" given by the user is discarded
    // here.
    a.maxSlew = 0;
  }
  *stateCount = (*stateCount + alignment - 1) / alignment * alignment;
  // The count has been rounded up by now, so that the 16-byte values start on an even slot. From a
  // count of 7, a wide charge source starts at (7 + 1) / 2 * 2 = 8 and leaves 18; in double
  // precision it starts at 7 and leaves 13.
  a.gen.firstState = *stateCount;
  *stateCount += size;
}

// A setup failure of the expression is reported and the instance skipped.
bool prepareExpression(Circuit* circuit, DEVinstance* instance, ASRCinstance& a, int* stateCount) {
  if (!a.expression) {
    // An instance without any expression cannot be loaded.
    YString text;
    for (const YString& message : a.parseMessages)
      text += (text.isEmpty() ? "" : "\n") + message.str();
    // Without any parse message there is nothing to quote, as when no expression parameter was
    // ever set, so the two cases get different wording.
    if (text.isEmpty())
      devif_Error(circuit, "Instance '%s': no expression given for the arbitrary source", instance->name);
    else
      devif_Error(circuit, "Instance '%s': Error in arbitrary source expression\n%s", instance->name, text);
    return false;
  }
  a.expression->contextName = instance->name;
  YString text;
  // The state counter is passed in before reserveStates runs, so slots that the expression claims
  // come ahead of the instance's own block. Errors come back through the text, not through a
  // return value.
  CKTparamOptimiseExpression(a.expression, circuit, &text, stateCount, engineKindCode(a.kind), &a.convSources);
  if (!text.isEmpty()) {
    devif_Error(circuit, "Instance '%s': Error in arbitrary source expression\n%s", instance->name, text);
    return false;
  }
  return true;
}

} // namespace

// Errors in single instances are reported and the walk goes on, so one run names all of them and
// still returns OK; only a failed branch creation ends it early. An instance whose expression
// cannot be prepared gets no branch and no state block.
int ASRCsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
  // Gathered at the first node an expression reads; none for a circuit whose
  // connections are not all counted.
  bool gathered = false;
  std::optional<std::unordered_set<std::int32_t>> connected;
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      ASRCinstance& a = asrc(instance);
      if (!prepareExpression(circuit, instance, a, stateCount))
        continue;
      if (instance->multiplier == 0)
        instance->multiplier = 1.0;
      if (!a.scaleGiven)
        a.scale = 1.0;
      if (!a.mGiven)
        a.m = 1.0;
      // The branch may exist already, because a lookup by another device that names this source
      // creates it through ASRCfindBranch. Testing for 0 keeps a second one from being made.
      if (ASRChasBranch(a) && a.branch == 0)
        if (const int result = DEVcreateBranch(circuit, &a.branch, instance->name, "p", instance))
          return result;
      reserveStates(circuit, a, stateCount);
      const int count = a.expression->numVars;
      // The entries run parallel to the expression's variables. An entry of 0 means that the
      // variable has no controlling branch, either because it is not a branch current or because
      // its source was not found.
      a.controlEquations.resize(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        const DerivativeVariable& variable = a.expression->vars[static_cast<std::size_t>(i)];
        a.controlEquations[static_cast<std::size_t>(i)] = 0;
        // Equation 0 is ground, which needs no device to connect it.
        if (variable.type == DerivativeVariable::NodeVoltage && variable.equation > 0) {
          if (!gathered) {
            connected = ASRCconnectedNodes(circuit);
            // A separate flag is needed because an empty set of nodes is also a finished answer;
            // testing the optional alone would gather again for each node read.
            gathered = true;
          }
          if (connected && !connected->contains(variable.equation))
            devif_Error(circuit,
                        "Instance '%s': node '%s' that the expression reads is not connected to any device",
                        instance->name, variable.name);
        }
        if (variable.type != DerivativeVariable::BranchCurrent)
          continue;
        // The lookup can create the branch of a source that this loop has not reached yet, so the
        // order of the instances does not matter.
        const int branch = devif_FindBranch(circuit, CKTinternName(circuit, variable.name.c_str()));
        if (branch <= 0)
          devif_Error(circuit, "Instance '%s': unknown controlling source '%s'", instance->name, variable.name);
        else
          a.controlEquations[static_cast<std::size_t>(i)] = branch;
      }
    }
  return OK;
}

// Returns -1 for a variable that gets no cells: one of another type, or a branch current whose
// source was not found. A node voltage at ground returns 0, which still counts as a column.
int ASRCcolumn(const ASRCinstance& a, int i) {
  const DerivativeVariable& variable = a.expression->vars[static_cast<std::size_t>(i)];
  if (variable.type == DerivativeVariable::NodeVoltage)
    return variable.equation;
  if (variable.type == DerivativeVariable::BranchCurrent && a.controlEquations[static_cast<std::size_t>(i)] > 0)
    return a.controlEquations[static_cast<std::size_t>(i)];
  return -1;
}

// Fixes the order in which ASRCbindMatrix fills the elements, so code that walks them by position
// must follow the same order. With "v(a)+v(c)" a voltage source gets 4 branch cells and 2 column
// cells, a current source 2 rows for each of 2 columns.
void ASRCforEachCell(const ASRCinstance& a, const std::function<void(int row, int column)>& cell) {
  const int p = a.posNode, n = a.negNode, b = a.branch;
  auto branchCells = [&] {
    cell(p, b);
    cell(n, b);
    cell(b, n);
    cell(b, p);
  };
  const int count = a.expression->numVars;
  // A constant voltage or flux has no variable to trigger the branch cells in the loop, yet its
  // branch equation needs them.
  if (count == 0 && ASRChasBranch(a))
    branchCells();
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const int column = ASRCcolumn(a, i);
    // A skipped variable takes no cells, so a position in the elements cannot be computed from the
    // variable's index alone.
    if (column < 0)
      continue;
    if (ASRChasBranch(a)) {
      if (first)
        branchCells();
      cell(b, column);
    } else {
      cell(p, column);
      cell(n, column);
    }
    // Reached only after a variable with a column, so a skipped variable at the front does not use
    // up the turn of the branch cells.
    first = false;
  }
}

int ASRCbindMatrix(Circuit* circuit, DEVinstance* instance, int phase) {
  ASRCinstance& a = asrc(instance);
  // ASRCforEachCell reads the expression without a check, and setup leaves an instance that failed
  // to parse in the model's list.
  if (!a.expression)
    return OK;
  const int core = instance->loadPartition;
  auto make = [&](int row, int column) { return bindInstanceCell(circuit, instance, row, column, phase); };
  // Binding runs once for each phase, so the cells of the previous phase are dropped before the
  // new ones are appended.
  a.elements.clear();
  ASRCforEachCell(a, [&](int row, int column) { a.elements.push_back(make(row, column)); });
  const int p = a.posNode, n = a.negNode;
  // These four cells are held apart from the elements, so the walk order above is the same with or
  // without them.
  if (a.differentiator || a.integrator) {
    a.elemPosPos = make(p, p);
    a.elemPosNeg = make(p, n);
    a.elemNegPos = make(n, p);
    a.elemNegNeg = make(n, n);
  }
  a.rhsPos = devif_GetRhsIndexMP(circuit, core, p, phase);
  a.rhsNeg = devif_GetRhsIndexMP(circuit, core, n, phase);
  a.rhsBranch = devif_GetRhsIndexMP(circuit, core, a.branch, phase);
  return OK;
}

// Gives the source a branch if it has none yet, even a current source, and returns 0 for a name
// that no instance has.
int ASRCfindBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel**) {
  return findOwnBranch<ASRCinstance>(circuit, models, name);
}

// The map is indexed by the old number. Absent branches and unresolved controlling sources are
// stored as 0 and pass through it too, so it must map 0 to 0 for them to keep their meaning.
int ASRCrenumberNodes(Circuit*, DEVinstance* instance, const int* map) {
  ASRCinstance& a = asrc(instance);
  a.posNode = map[a.posNode];
  a.negNode = map[a.negNode];
  a.branch = map[a.branch];
  for (std::int32_t& equation : a.controlEquations)
    equation = map[equation];
  return OK;
}
