// Setup of code-model instances before an analysis (defaults, per-port work
// arrays, input state slots, the model's state reservations, branch
// equations, terminal names), matrix binding, renumbering and the terminal
// queries of the device framework.
#include <string>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "codemodels/CodeModelPortWalk.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/BranchCreation.h"
#include "devices/support/InstanceBinding.h"
#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Prepares code-model instances for an analysis and answers the framework's questions about their
// terminals. For each model, MIFsetup fills defaults, sizes the work arrays, assigns state indexes
// and creates branch equations; terminal lists follow once all models have passed. MIFbindMatrix
// then looks up matrix cells and right-hand-side indexes from those nodes and branches, so it
// depends on a finished setup. MIFrenumberNodes maps the same stored numbers when the equations
// are renumbered. Instances without analogue ports are skipped by nearly all of this, and the
// running state counter is shared through stateCount.
const CML_SPICEdev& deviceOf(Circuit* circuit, const DEVmodel* model) {
  return *codeModelOf(circuit->deviceDatabase->device(model->type));
}

// The partial, AC-gain and control-cell arrays of every output port: one
// entry per port of each present input connection.
void allocateWorkArrays(MIFinstance& instance) {
  const std::size_t n = instance.conn.size();
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& out, std::size_t, MIFport& o) {
    if (!out.isOutput)
      return;
    // The outer index is the connection and the inner one its port. With three connections of
    // which only the first is an input, of size 2, each array gets three entries: one of length 2
    // and two empty. Assigning also discards the values and cell pointers of an earlier setup.
    o.partial.assign(n, {});
    o.acGain.assign(n, {});
    o.controlElements.assign(n, {});
    o.quadControlElements.assign(n, {});
    for (std::size_t k = 0; k < n; ++k) {
      const MIFconnection& in = *instance.conn[k];
      if (!in.isInput || in.isNull)
        continue;
      const std::size_t size = static_cast<std::size_t>(in.size);
      o.partial[k].assign(size, MIFnumber{});
      o.acGain[k].assign(size, MIFcomplex{});
      o.controlElements[k].assign(size, {});
      o.quadControlElements[k].assign(size, {});
    }
  });
}

// Takes one slot per analogue input port from the running counter: starting at 10, three inputs
// get 10, 11 and 12 and leave the counter at 13.
void reserveInputStates(MIFinstance& instance, int* stateCount) {
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
    if (c.isInput)
      p.inputState = (*stateCount)++;
  });
}

// The model's setup call, in which it reserves its analogue states.
void callForStates(Circuit* circuit, const CML_SPICEdev& d, MIFmodel& model, MIFinstance& instance) {
  Mif_Private_t call;
  call.allocateStates = true;
  call.analysisType = MIF_SETUP;
  call.pointAt(model, instance);
  // The double version is the fallback when the model has no function for the circuit's precision.
  CodeModelFunction f = d.cmFunction;
  if (circuit->precisionMode == PrecisionQuad && d.cmFunctionQuad)
    f = d.cmFunctionQuad;
  else if (circuit->precisionMode == PrecisionExtended && d.cmFunctionExt)
    f = d.cmFunctionExt;
  f(circuit, &call);
}

// Gives each reservation its first index and moves the counter past its slots. It has to run after
// the model's setup call, which creates the reservations.
void placeStates(MIFinstance& instance, int* stateCount) {
  for (MIFstateAlloc& a : instance.stateAllocs) {
    // Element size in doubles, rounded up: 16 bytes give 2, while 8 or 4 bytes give 1 and need no
    // alignment.
    const int align = (a.elementSize + 7) / 8;
    // Moves up to the next multiple: a counter at 13 with an alignment of 2 becomes 14.
    if (align > 1 && *stateCount % align != 0)
      *stateCount += align - *stateCount % align;
    a.firstState = *stateCount;
    *stateCount += static_cast<int>(a.slots);
  }
}

// Port 1 of a differential connection "out" with three ports gives "out1p". The port number counts
// from 0 here and is left out for a single port.
std::string branchSuffix(const MIFconnection& c, std::size_t portIndex, bool differential) {
  std::string suffix = c.name ? c.name : "";
  if (c.size > 1)
    suffix += std::to_string(portIndex);
  if (differential)
    suffix += "p";
  return suffix;
}

int createBranches(Circuit* circuit, MIFinstance& instance) {
  int result = OK;
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t j, MIFport& p) {
    // The callback cannot stop the walk, so after a failure the remaining ports fall through here
    // and the first error is kept.
    if (result != OK)
      return;
    if (isVoltageOutputOf(c, p)) {
      const bool differential = p.type == MIF_DIFF_VOLTAGE || p.type == MIF_DIFF_RESISTANCE;
      result = DEVcreateBranch(circuit, &p.branch, instance.name, branchSuffix(c, j, differential).c_str(), &instance);
      // A port that is also an input reads its current from the branch its own output created.
      p.inputBranch = p.branch;
    } else if (isCurrentInputOf(c, p)) {
      result = DEVcreateBranch(circuit, &p.inputBranch, instance.name,
                               branchSuffix(c, j, p.type == MIF_DIFF_CURRENT).c_str(), &instance);
    } else if (c.isInput && p.type == MIF_VSOURCE_CURRENT) {
      // The current of a named source is read from that source's branch, so the port creates no
      // equation of its own. A result of 0 means that no such branch was found and fails the
      // setup.
      p.inputBranch = devif_FindBranch(circuit, p.sourceName);
      if (p.inputBranch == 0) {
        devif_Error(circuit, "Instance '%s': unknown controlling source '%s'", instance.name,
                    p.sourceName ? p.sourceName : "");
        result = E_BADPARM;
      }
    }
  });
  return result;
}

// Answers 0 for a connection used both ways, 1 for an input and 2 for everything else.
int connectionKind(const MIFconnection& c) { return c.isInput && c.isOutput ? 0 : c.isInput ? 1 : 2; }

// Both lists are emptied first, so a repeated setup does not append to them, and then grow in
// step: entry t of one belongs to entry t of the other.
void buildTerminals(Circuit* circuit, MIFinstance& instance) {
  instance.portInfo.clear();
  instance.terminalNodes.clear();
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t j, MIFport& p) {
    std::string base = c.name ? c.name : "";
    // Terminal names count ports from 1, unlike the branch names: the first port of a differential
    // connection "in" of size 2 gives "in1p" and "in1n".
    if (c.size > 1)
      base += std::to_string(j + 1);
    const int kind = connectionKind(c);
    if (mifIsDifferential(p.type)) {
      // The local string ends with the callback, so the list keeps the pointer returned by the
      // circuit's symbol table.
      instance.portInfo.push_back({devif_InternString(circuit, (base + "p").c_str()), nullptr, kind, 1});
      instance.terminalNodes.push_back(p.posNode);
      instance.portInfo.push_back({devif_InternString(circuit, (base + "n").c_str()), nullptr, kind, 1});
      instance.terminalNodes.push_back(p.negNode);
    } else {
      instance.portInfo.push_back({devif_InternString(circuit, base.c_str()), nullptr, kind, 1});
      instance.terminalNodes.push_back(p.posNode);
    }
  });
}

} // namespace

// The code is 0 for voltage to voltage, 1 for voltage to current, 2 for current to voltage and 3
// for current to current; event types give -1. A conductance reads a voltage and drives a current,
// so conductance on both sides gives 1, and resistance on both sides gives 2.
int MIFcontrolSourceType(int inputType, int outputType) {
  const bool voltageOut = mifIsVoltageOutput(outputType), currentOut = mifIsCurrentOutput(outputType);
  if (mifIsVoltageInput(inputType))
    return voltageOut ? 0 : currentOut ? 1 : -1;
  if (mifIsCurrentInput(inputType))
    return voltageOut ? 2 : currentOut ? 3 : -1;
  return -1;
}

int MIFsetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int* stateCount) {
  for (DEVmodel* m = models; m; m = m->next) {
    MIFmodel& model = *mifModel(m);
    const CML_SPICEdev& d = deviceOf(circuit, m);
    // Defaults come before the model's setup call, which is handed the parameters and may size its
    // states by them.
    if (int result = MIFfillDefaults(circuit, d, model))
      return result;
    for (DEVinstance* i = m->instances; i; i = i->next) {
      MIFinstance& instance = *mifInstance(i);
      // A tag already present keeps its old reservation, so without this clearing a model that now
      // needs more slots would be left with the former count.
      instance.stateAllocs.clear();
      instance.integratedOffsets.clear();
      instance.truncIndexes.clear();
      instance.convChecks.clear();
    }
    model.analogInstances.clear();
    model.eventBreakRequests.clear();
    for (DEVinstance* i = m->instances; i; i = i->next) {
      MIFinstance& instance = *mifInstance(i);
      if (!instance.multiplierGiven)
        instance.multiplier = 1.0;
      if (!instance.hasAnalog) {
        // An event-only instance takes no part in the load and gets no states, branches or
        // terminals here.
        instance.excludedFromLoad = 1;
        continue;
      }
      model.analogInstances.push_back(&instance);
      circuit->currentInstanceName = instance.name;
      // The order matters: input slots are numbered ahead of the model's own states, and these can
      // be placed only after the setup call has reserved them.
      allocateWorkArrays(instance);
      reserveInputStates(instance, stateCount);
      callForStates(circuit, d, model, instance);
      placeStates(instance, stateCount);
    }
    // Branches are created in a second walk, once every instance of the model has its states; the
    // first failure ends the setup.
    for (DEVinstance* i = m->instances; i; i = i->next) {
      MIFinstance& instance = *mifInstance(i);
      if (!instance.hasAnalog)
        continue;
      if (int result = createBranches(circuit, instance))
        return result;
    }
  }
  // Reached only when every model succeeded, so a failed setup builds no terminal lists.
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* i = m->instances; i; i = i->next)
      if (mifInstance(i)->hasAnalog)
        buildTerminals(circuit, *mifInstance(i));
  return OK;
}

int MIFbindMatrix(Circuit* circuit, DEVinstance* i, int pass) {
  MIFinstance& instance = *mifInstance(i);
  if (!instance.hasAnalog)
    return OK;
  instance.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int core = instance.loadPartition;
  // The first two cells put the branch current into the equations of the two nodes; the last two
  // put the node voltages into the branch's own equation.
  auto bindBranch = [&](MIFcells<Real80>& cells, const MIFport& p, int branch) {
    cells.cell[0] = bindInstanceCell(circuit, &instance, p.posNode, branch, pass);
    cells.cell[1] = bindInstanceCell(circuit, &instance, p.negNode, branch, pass);
    cells.cell[2] = bindInstanceCell(circuit, &instance, branch, p.posNode, pass);
    cells.cell[3] = bindInstanceCell(circuit, &instance, branch, p.negNode, pass);
  };
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
    if (isVoltageOutputOf(c, p)) {
      bindBranch(p.branchCells, p, p.branch);
      p.branchRhs = devif_GetRhsIndexMP(circuit, core, p.branch, pass);
    } else if (isCurrentInputOf(c, p)) {
      bindBranch(p.inputBranchCells, p, p.inputBranch);
      p.inputBranchRhs = devif_GetRhsIndexMP(circuit, core, p.inputBranch, pass);
    }
    // Every analogue port needs the right-hand-side positions of both nodes, whether or not it has
    // a branch.
    p.posRhs = devif_GetRhsIndexMP(circuit, core, p.posNode, pass);
    p.negRhs = devif_GetRhsIndexMP(circuit, core, p.negNode, pass);
  });
  // Each pair of an output port and a controlling input port has its own cells at [k][j]. The
  // arrays were sized by setup, so binding without it would index empty vectors.
  forEachControl(instance, [&](MIFport& o, std::size_t k, std::size_t j, MIFport& p) {
    bindControlCells(o, p, o.controlElements[k][j].cell, [&](int row, int column) {
      return bindInstanceCell(circuit, &instance, row, column, pass);
    });
  });
  return OK;
}

// The map is indexed by the old number and holds the new one, so it must cover every node and
// branch stored here, and each number must pass through it exactly once.
int MIFrenumberNodes(Circuit*, DEVinstance* i, const int* map) {
  MIFinstance& instance = *mifInstance(i);
  if (!instance.hasAnalog)
    return OK;
  forEachAnalogPort(instance, [&](std::size_t, MIFconnection& c, std::size_t, MIFport& p) {
    if (isVoltageOutputOf(c, p)) {
      p.branch = map[p.branch];
      // Copied rather than mapped, as the branch is already new: with map[7] = 3, a second lookup
      // would read map[3].
      p.inputBranch = p.branch;
    } else if (isCurrentInputOf(c, p)) {
      p.inputBranch = map[p.inputBranch];
    }
    p.posNode = map[p.posNode];
    p.negNode = map[p.negNode];
  });
  // These are copies of the port nodes made by setup, so they need the mapping too or terminal
  // queries would answer old numbers.
  for (std::size_t t = 0; t < instance.terminalNodes.size(); ++t)
    instance.terminalNodes[t] = map[instance.terminalNodes[t]];
  return OK;
}

// The caller borrows a pointer into the instance's list, valid until the next setup rebuilds it;
// an empty list answers null.
void MIFportList(Circuit*, DEVinstance* i, int* count, const MIFportInfo** ports) {
  MIFinstance& instance = *mifInstance(i);
  *count = static_cast<int>(instance.portInfo.size());
  *ports = instance.portInfo.empty() ? nullptr : instance.portInfo.data();
}

int MIFgetTerminalNode(Circuit*, DEVinstance* i, int terminal, int* node) {
  MIFinstance& instance = *mifInstance(i);
  // A terminal out of range leaves *node as the caller set it, and the answer is still OK.
  if (terminal >= 0 && terminal < static_cast<int>(instance.terminalNodes.size()))
    *node = instance.terminalNodes[static_cast<std::size_t>(terminal)];
  return OK;
}

int MIFterminalInfo(Circuit* circuit, DEVinstance* i, int* count, const IFterminalInfo** table) {
  MIFinstance& instance = *mifInstance(i);
  if (!instance.hasAnalog) {
    *count = 0;
    return OK;
  }
  // The records are built at the first query and then kept; without the flag, each query would
  // append them again.
  if (!instance.terminalRecordsBuilt) {
    forEachAnalogPort(instance, [&](std::size_t c, MIFconnection& connection, std::size_t j, MIFport& p) {
      std::string name = connection.name ? connection.name : "";
      if (connection.size > 1)
        name += std::to_string(j);
      // A port that reads a named source's current reports no branch, since that branch belongs to
      // the source.
      const bool hasBranch =
          (connection.isInput && (p.type == MIF_CURRENT || p.type == MIF_DIFF_CURRENT)) ||
          (connection.isOutput && mifIsVoltageOutput(p.type));
      // A differential port gives one record marked as a pair, not two as in the port list. The
      // connection index is added to 100000, so port 1 of connection 2 carries 100002 and 1.
      instance.terminalRecords.push_back(IFterminalInfo{devif_InternString(circuit, name.c_str()),
                                                        mifIsDifferential(p.type) ? IF_TERMINAL_PAIR : 0,
                                                        hasBranch ? 1 : 0, static_cast<std::int32_t>(100000 + c),
                                                        static_cast<std::int32_t>(j), 0, nullptr});
    });
    instance.terminalRecordsBuilt = true;
  }
  *count = static_cast<int>(instance.terminalRecords.size());
  // A caller that wants only the count may pass a null table.
  if (table)
    *table = instance.terminalRecords.empty() ? nullptr : instance.terminalRecords.data();
  return OK;
}
