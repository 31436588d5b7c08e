// The inductor's instance records with their coupling lists, setup (defaults
// drawn from the job and the options, the branch equation), state
// assignment, matrix binding, the temperature pass, and the branch lookup and
// coupling registration through which the mutual inductance reaches it.
#include <new>
#include <strings.h>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/inductors/Inductor.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/StateReservation.h"

namespace {

// The defaults that come from the job and the options.
void drawDefaults(Circuit* circuit, IND1instance& l) {
  // The steps of this function depend on their order: icmode decides branch, and branch decides
  // nodal. A DC sweep takes mode 0 whatever the option says, so a given ic does not act there. No
  // given flag is set, so a later pass draws the values afresh.
  if (!l.given[indGivenIcmode])
    l.icmode = circuit->analysisMode == AnalysisDCTransfer ? 0 : circuit->optionBlock->initCondMode;
  // A branch of 0 selects the nodal form, in which the inductor acts as a current source at the
  // operating point. With ic = 2 mA and an option of 1, icmode is 1, branch 0 and nodal 1; in a DC
  // sweep the same line gives 0, 1 and 0.
  if (!l.given[indGivenBranch])
    l.branch = l.given[indGivenIc] && l.icmode == 1 ? 0.0 : 1.0;
  // Reads the inductance, so the callers fill in the table defaults through
  // devif_DefaultInstanceFields before they call this function.
  if (!l.given[indGivenPtaval])
    l.ptaval = l.inductance;
  if (!l.given[indGivenLosstc])
    l.losstc = circuit->optionBlock->InductorLossTc;
  // Read back as "_n", which the mutual inductance checks in order to refuse a nodal inductor.
  if (!l.given[indGivenNodal])
    l.nodal = l.branch == 0 ? 1.0 : 0.0;
}

// Creates the internal node that carries the branch current and stores its number in branchNode.
// The result is an error code, not the node number.
int makeBranch(Circuit* circuit, DEVinstance* instance) {
  return devif_MakeInternalNode(circuit, instance->name, "BR", "", 0, &indInstance(instance).branchNode, instance);
}

} // namespace

// The instance owns its coupling list, a separate allocation that IND1freeInstance releases. On
// failure nothing is left allocated, and the two outputs are not written.
int IND1newInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  DEVinstance* instance = DEVinstance::create(circuit, model, name, sizeof(IND1instance));
  if (!instance)
    return E_NOMEM;
  // The non-throwing form turns an allocation failure into a null pointer, which is reported as
  // E_NOMEM.
  indInstance(instance).couplings = new (std::nothrow) InductorCouplings;
  if (!indInstance(instance).couplings) {
    DEVinstance::destroy(instance);
    return E_NOMEM;
  }
  *out = instance;
  *size = static_cast<int>(sizeof(IND1instance));
  return OK;
}

// The list goes first, because the pointer to it lives in the record that destroy releases.
void IND1freeInstance(Circuit*, DEVinstance* instance) {
  delete indInstance(instance).couplings;
  DEVinstance::destroy(instance);
}

int IND1setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next) {
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      IND1instance& l = indInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      drawDefaults(circuit, l);
      // The couplings register again at this setup's state assignment; kept
      // entries would add the mutual flux twice.
      l.couplings->clear();
      // The node may already exist, from an earlier setup or because a mutual inductance asked for
      // it through IND1findBranch first. Creating another would leave that coupling tied to the
      // wrong equation.
      if (l.branchNode == 0)
        if (int result = makeBranch(circuit, instance))
          return result;
    }
  }
  return OK;
}

int IND1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  // The block doubles in size in the 80-bit and binary128 layouts, where a state value takes two
  // slots.
  instance->firstState = reserveStateBlock({24, 8}, {48, 16}, {48, 16}, circuit->precisionMode == PrecisionQuad,
                                           circuit->precisionMode == PrecisionExtended, nextState);
  return OK;
}

int IND1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  IND1instance& l = indInstance(instance);
  l.quadBound = 0; // a new matrix: the binary128 cells are looked up again
  const int p = l.posNode, n = l.negNode, br = l.branchNode;
  l.cells[indBrN] = bindInstanceCell(circuit, instance, br, n, pass);
  l.cells[indBrP] = bindInstanceCell(circuit, instance, br, p, pass);
  l.cells[indBrBr] = bindInstanceCell(circuit, instance, br, br, pass);
  // In the nodal form the branch current does not enter the node equations, so these two cells are
  // not looked up. They are not cleared either, so code that writes them has to apply the same
  // test.
  if (l.branch != 0) {
    l.cells[indNBr] = bindInstanceCell(circuit, instance, n, br, pass);
    l.cells[indPBr] = bindInstanceCell(circuit, instance, p, br, pass);
  }
  // The four terminal cells serve only an inductor with a conductance between its nodes. One with
  // zero inductance has none, even when losstc is given.
  if (stampsTerminals(l)) {
    l.cells[indNN] = bindInstanceCell(circuit, instance, n, n, pass);
    l.cells[indPN] = bindInstanceCell(circuit, instance, p, n, pass);
    l.cells[indNP] = bindInstanceCell(circuit, instance, n, p, pass);
    l.cells[indPP] = bindInstanceCell(circuit, instance, p, p, pass);
  }
  const int core = instance->loadPartition;
  l.posRhs = devif_GetRhsIndexMP(circuit, core, p, pass);
  l.negRhs = devif_GetRhsIndexMP(circuit, core, n, pass);
  l.branchRhs = devif_GetRhsIndexMP(circuit, core, br, pass);
  return OK;
}

// Draws the defaults again, so that a parameter or option changed since setup takes effect, such
// as a new inductance that ptaval follows.
int IND1temperature(DEVmodel* models, Circuit* circuit, const SPICEdev*) {
  for (DEVmodel* model = models; model; model = model->next) {
    circuit->currentInstanceName = model->name;
    devif_DefaultModelFields(circuit, model);
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      IND1instance& l = indInstance(instance);
      circuit->currentInstanceName = instance->name;
      if (!instance->multiplierGiven)
        instance->multiplier = 1.0;
      devif_DefaultInstanceFields(circuit, instance);
      drawDefaults(circuit, l);
      // Must follow drawDefaults, which settles icmode. The value is 1 only for mode 2 with a
      // given ic, where the operating point forces the branch current to ic.
      l.icForce = l.icmode == 2 && l.given[indGivenIc] ? 1.0 : 0.0;
    }
  }
  return OK;
}

// Finds an inductor by name, ignoring case, and creates its branch node if setup has not reached
// it yet, so the order in which device types are set up does not matter. It returns 0 both for an
// unknown name and for a node that could not be created.
int IND1findBranch(Circuit* circuit, DEVmodel* models, const char* name, DEVmodel**) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      if (strcasecmp(instance->name, name) != 0)
        continue;
      IND1instance& l = indInstance(instance);
      if (l.branchNode == 0)
        makeBranch(circuit, instance);
      return l.branchNode > 0 ? l.branchNode : 0;
    }
  return 0;
}

// The three lists run in parallel: entry i of each belongs to the same coupling. Duplicates are
// not filtered out. For a block at base 12, the flux at value 3 arrives as index 15 for double and
// 18 for both wider layouts.
void IND1addCoupling(Circuit*, DEVinstance* instance, int stateIndex, int extendedStateIndex, int quadStateIndex) {
  InductorCouplings& couplings = *indInstance(instance).couplings;
  couplings.states.push_back(stateIndex);
  couplings.statesExtended.push_back(extendedStateIndex);
  couplings.statesQuad.push_back(quadStateIndex);
}
