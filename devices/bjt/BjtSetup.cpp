// The bipolar transistor's setup (defaults, the internal nodes behind the
// series resistances and the epitaxial region), state block, matrix binding,
// model audit, convergence item names and initial conditions.
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/bjt/Bjt.h"
#include "devices/bjt/BjtRhsSlots.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "devices/support/RhsSlotGroups.h"
#include "devices/support/RangeAudit.h"
#include "devices/support/StateReservation.h"
#include "platform/support/YList.h"
#include "platform/support/YVector.h"

namespace {

// Rows and columns of the matrix entries, in BjtEntry order.
struct EntryNodes {
  std::int32_t BJT1_instance::*row;
  std::int32_t BJT1_instance::*column;
};
// Pointers to members let one table serve all instances; the node numbers are read from the
// instance at each use, so they must be assigned before binding.
constexpr EntryNodes kEntryNodes[bjtEntryCount] = {
    {&BJT1_instance::cpNode, &BJT1_instance::epNode}, {&BJT1_instance::cNode, &BJT1_instance::cwNode},
    {&BJT1_instance::cwNode, &BJT1_instance::cNode},  {&BJT1_instance::cNode, &BJT1_instance::cNode},
    {&BJT1_instance::eNode, &BJT1_instance::epNode},  {&BJT1_instance::epNode, &BJT1_instance::eNode},
    {&BJT1_instance::eNode, &BJT1_instance::eNode},   {&BJT1_instance::cwNode, &BJT1_instance::cwNode},
    {&BJT1_instance::epNode, &BJT1_instance::cpNode}, {&BJT1_instance::epNode, &BJT1_instance::epNode},
    {&BJT1_instance::bpNode, &BJT1_instance::epNode}, {&BJT1_instance::epNode, &BJT1_instance::bpNode},
    {&BJT1_instance::cpNode, &BJT1_instance::bpNode}, {&BJT1_instance::cpNode, &BJT1_instance::cpNode},
    {&BJT1_instance::bpNode, &BJT1_instance::bpNode}, {&BJT1_instance::bpNode, &BJT1_instance::cpNode},
    {&BJT1_instance::bNode, &BJT1_instance::epNode},  {&BJT1_instance::bNode, &BJT1_instance::bpNode},
    {&BJT1_instance::bpNode, &BJT1_instance::bNode},  {&BJT1_instance::bpNode, &BJT1_instance::cwNode},
    {&BJT1_instance::cpNode, &BJT1_instance::cwNode}, {&BJT1_instance::cwNode, &BJT1_instance::cpNode},
    {&BJT1_instance::cwNode, &BJT1_instance::bpNode}, {&BJT1_instance::bNode, &BJT1_instance::cpNode},
    {&BJT1_instance::cpNode, &BJT1_instance::bNode},  {&BJT1_instance::bNode, &BJT1_instance::bNode},
    {&BJT1_instance::cpNode, &BJT1_instance::sNode},  {&BJT1_instance::sNode, &BJT1_instance::bpNode},
    {&BJT1_instance::sNode, &BJT1_instance::cpNode},  {&BJT1_instance::sNode, &BJT1_instance::sNode},
    {&BJT1_instance::bpNode, &BJT1_instance::sNode},
};

// Entries whose sums are +0 in every load of the model: without RC the
// collector series conductance and without RE the emitter one are zero, and
// the collector-side node's own entry holds nothing else when neither RC nor
// the epitaxial region is modelled. Their cells (diagonal ones then) are still
// bound, so the matrix is the same, but loads need not visit them.
bool entryAlwaysZero(const BJT1_model& model, int entry) {
  // Tests whether QCO and RCO were given, not their values. With RC = 0, RCO given as 0 and QCO
  // given, the collector-side node's own entry is still visited by loads.
  const bool epiCharge = model.given[bjtGiven_qco] && model.given[bjtGiven_rco];
  switch (entry) {
  case bjtCCw:
  case bjtCwC:
  case bjtCC:
    return model.rc == 0;
  case bjtCwCw:
    return model.rc == 0 && model.rco == 0 && !epiCharge;
  case bjtEEp:
  case bjtEpE:
  case bjtEE:
    return model.re == 0;
  default:
    return false;
  }
}

// Whether an entry lies in the ground's row or column: the solver gives such
// entries one shared sink for their cell, whose value nothing reads, so loads
// need not visit them either (nor stall on writing that one cell in turn).
bool entryOnGround(const BJT1_instance& q, int entry) {
  // With eNode at 0, for example, the entries EEp, EpE and EE drop out, while EpEp stays as long
  // as epNode is not 0.
  return q.*kEntryNodes[entry].row == 0 || q.*kEntryNodes[entry].column == 0;
}

} // namespace

// Depends on the model alone, so its instances ask for the same entries in each pass. Of the
// table's 31 entries 16 fall to the default; a model without RB, RCO, XCJC, QCO and substrate
// binds just those.
bool bjtEntryBound(const BJT1_model& model, int entry) {
  const bool epiCharge = model.given[bjtGiven_qco] && model.given[bjtGiven_rco];
  const bool extrinsic = model.given[bjtGiven_xcjc] != 0;
  const bool lateral = bjtLateral(model);
  switch (entry) {
  case bjtBEp:
  case bjtBBp:
  case bjtBpB:
    return model.rb != 0;
  case bjtBpCw:
    return epiCharge;
  case bjtCpCw:
  case bjtCwCp:
    return model.rco != 0;
  case bjtCwBp:
    // The epitaxial current also varies with the voltage from bpNode to cwNode (gEpiN in the
    // convergence test), so its row needs the base column even without the charge.
    return model.rco != 0 || epiCharge;
  case bjtBCp:
  case bjtBB:
    return extrinsic || model.rb != 0;
  case bjtCpB:
    return extrinsic;
  case bjtCpS:
    // The substrate junction meets cpNode in a vertical device and bpNode in a lateral one, so
    // with a substrate exactly one of CpS and BpS is bound.
    return !lateral && bjtSubstratePresent(model);
  case bjtSBp:
  case bjtSCp:
  case bjtSS:
    return bjtSubstratePresent(model);
  case bjtBpS:
    return lateral && bjtSubstratePresent(model);
  default:
    return true;
  }
}

// The rules point into the instance and must not outlive it. CW stands before CP because the
// second rule starts from cwNode, which the first one settles.
std::array<InternalNodeRule, 4> bjtInternalNodeRules(BJT1_instance& q, const BJT1_model& model) {
  return {{{&q.cNode, &q.cwNode, "CW", model.rc == 0, "RC==0"},
           {&q.cwNode, &q.cpNode, "CP", model.rco == 0, "RCO==0"},
           {&q.bNode, &q.bpNode, "BP", model.rb == 0, "RB==0"},
           {&q.eNode, &q.epNode, "EP", model.re == 0, "RE==0"}}};
}

int BJT1setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    // Defaults come before the instances because the node rules compare the model's resistances
    // with 0.
    BJT1modelDefaults(circuit, m);
    const BJT1_model& model = bjtModel(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      BJT1_instance& q = bjtInstance(instance);
      circuit->currentInstanceName = instance->name;
      devif_DefaultInstanceFields(circuit, instance);
      const auto rules = bjtInternalNodeRules(q, model);
      // A nonzero result ends the setup at once, leaving the later instances and models without
      // their nodes.
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}

int BJT1assignStates(Circuit* circuit, DEVinstance* instance, int* nextState) {
  // The convergence test adds its slot numbers to this start and indexes the state vectors with
  // the sum, so it counts in doubles, not bytes.
  instance->firstState = reserveStateBlock({kBjtDoubleStates * 8, 8}, {kBjtWideStates * 8, 16},
                                           {kBjtWideStates * 8, 16}, circuit->precisionMode == PrecisionQuad,
                                           circuit->precisionMode == PrecisionExtended, nextState);
  return OK;
}

int BJT1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  BJT1_instance& q = bjtInstance(instance);
  const BJT1_model& model = bjtModel(instance->model);
  q.quadElementsBound = 0; // a new matrix: the binary128 cells are looked up again
  int bound = 0;
  q.boundEntrySet = 0;
  // The cell is requested before the tests that drop an entry from the load list; a null cell is
  // dropped too.
  for (int k = 0; k < bjtEntryCount; ++k)
    if (bjtEntryBound(model, k))
      if (Real80* cell = bindInstanceCell(circuit, instance, q.*kEntryNodes[k].row, q.*kEntryNodes[k].column, pass);
          cell && !entryAlwaysZero(model, k) && !entryOnGround(q, k)) {
        // Kept cells are packed, and boundEntries tells which entry each one belongs to. With RC,
        // RE and RCO zero, no epitaxial charge and no grounded nodes, entry 0 takes slot 0 and
        // entry 8 slot 1, since 1 to 7 are skipped.
        q.elements[bound] = cell;
        q.boundEntries[bound++] = static_cast<std::uint8_t>(k);
        q.boundEntrySet |= 1u << k;
      }
  q.boundEntryCount = static_cast<std::uint8_t>(bound);
  // The node numbers are read as an array from cNode on, so the eight members must stay adjacent
  // and in the order of the bjtRow constants.
  const std::int32_t* nodes = &q.cNode;
  static_assert(bjtRowCount == 8, "a row for each of the eight nodes, in their order");
  for (int k = 0; k < bjtRowCount; ++k)
    q.rhsRow[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, nodes[k], pass);
  // Needs all rows filled in, and must precede the grouping, which reads both the rows and their
  // aliases.
  aliasRhsRows(q.rhsRow, q.rhsAlias);
  const OptionBlock& options = *circuit->optionBlock;
  // Records the key the grouping was made for: 1 plain, 3 under incremental iteration, 5 when the
  // ground row is read, 7 for both.
  bjtGroupRhsSlots(q, model, options.enableIncrementalIteration != 0, bjtGroundRowRead(options));
  return OK;
}

// Takes the entry's number in the table, not its packed position in the instance's elements.
Quad* bjtFindQuadCell(Circuit* circuit, BJT1_instance& q, int entry) {
  return devif_FindElementMP(circuit, q.*kEntryNodes[entry].row, q.*kEntryNodes[entry].column,
                             q.gen.loadPartition);
}

void BJT1modelAudit(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  const BJT1_model& model = bjtModel(instance->model);
  auditValueRange(instance, "CJC", model.cjc, audit);
  auditValueRange(instance, "CJE", model.cje, audit);
  auditValueRange(instance, "CJS", model.cjs, audit);
  auditSmallResistance(instance, "RB", model.rb, audit);
  auditSmallResistance(instance, "RC", model.rc, audit);
  auditSmallResistance(instance, "RE", model.re, audit);
}

int BJT1internalNodeNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  names->clear();
  // The order must match BjtConvItem, whose number the convergence test reports: item 2, the
  // vertical substrate current, is BICS.
  for (const char* name : {"BICE", "BIBE", "BICS", "BICSL", "BEPI"})
    names->push_back(devif_InternString(circuit, name));
  return OK;
}

int BJT1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      BJT1_instance& q = bjtInstance(instance);
      // Fills in only what the user left out, from the outer nodes, so drops across the series
      // resistances count: 5 V at cNode and 1 V at eNode give 4 V. The given flag stays clear, so
      // another call takes the voltage afresh.
      if (!q.given[bjtGivenIcvce])
        q.icvce = static_cast<double>(circuit->rhs[q.cNode] - circuit->rhs[q.eNode]);
      if (!q.given[bjtGivenIcvbe])
        q.icvbe = static_cast<double>(circuit->rhs[q.bNode] - circuit->rhs[q.eNode]);
    }
  return OK;
}
