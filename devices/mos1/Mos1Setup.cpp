// The level-1 setup (defaults, the internal nodes behind the four series
// resistances), matrix binding, initial conditions and terminal-current
// probes.
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/mos/MosInitialConditions.h"
#include "devices/mos1/Mos1.h"
#include "devices/support/RhsSlotGroups.h"
#include "devices/mos1/Mos1Collapse.h"
#include "devices/mos1/Mos1Stamp.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"

// Prepares level-1 instances for simulation and reports their terminal currents to an output sink.
// Setup resolves model defaults, then instance defaults, and only then creates internal nodes,
// since the collapse decision reads both records. Binding turns those node numbers into matrix
// cells and right-hand-side rows, then groups them for stamping. Probe registration stores output
// indices in the instance, which the probe writer later reads.
int MOS1setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    MOS1applyModelDefaults(circuit, m);
    const MOS1_model& model = mos1Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS1_instance& d = mos1Instance(instance);
      circuit->currentInstanceName = instance->name;
      MOS1applyInstanceDefaults(circuit, instance);
      const auto rules = mos1InternalNodeRules(d, mos1Collapse(circuit, model, d));
      // The first failure ends setup for all remaining models and instances, and its code goes to
      // the caller.
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}

// Works out which matrix entries and right-hand-side slots can be handled together. It reads
// stampedEntries, rhsRow and rhsAlias, so MOS1bindMatrix has to fill those first.
void mos1GroupEntries(MOS1_instance& d, const Mos1Collapse& collapse, bool incremental, bool groundRead) {
  int nodes[mos1EntryCount][2];
  mos1EntryNodes(d, nodes);
  d.entryMasks =
      mosEntryMasks(nodes, d.stampedEntries, [&](int k) { return mos1EntryAlwaysPlusZero(collapse, k); },
                    kMos1ZeroFoldTargets);
  // Has to follow the assignment above, which replaces the whole mask record and is also an input
  // here.
  d.entryMasks.cellPlan = mosCellPlanHolds<Mos1TiedBulkCells>(nodes, d.entryMasks);
  std::uint32_t slots = mos1RhsSlots(collapse, incremental);
  // Drops slots that land on row 0 unless that row is read. With slots 0 and 2 active and slot 2
  // on row 0, only slot 0 remains.
  for (int k = 0; k < mos1RhsSlotCount; ++k)
    if (!groundRead && d.rhsRow[kMos1RhsSlotRow[k]] == 0)
      slots &= ~(std::uint32_t{1} << k);
  groupRhsSlots(kMos1RhsSlotRow, d.rhsAlias, slots, d.rhsGroups);
  d.rhsPlanned = mos1RhsPlanHolds(d.rhsGroups);
  // Records the settings these groups were built for, so they can be compared with later ones.
  d.groupedFor = mos1GroupingKey(collapse, incremental, groundRead);
}

int MOS1bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  MOS1_instance& d = mos1Instance(instance);
  const MOS1_model& model = mos1Model(instance->model);
  d.quadCellsBound = 0; // a new matrix: the binary128 cells are looked up again
  int nodes[mos1EntryCount][2];
  mos1EntryNodes(d, nodes);
  // Order in which cells are requested, separate from their index order. Each entry must appear
  // exactly once: a shorter list would be padded with zeros, binding entry 0 again and leaving the
  // omitted pointer unset.
  static constexpr int kCreationOrder[mos1EntryCount] = {
      m1BpSp, m1BpDp, m1SpBp, m1SpGp, m1DpBp, m1DpGp, m1DDp,  m1DpD,  m1DD,   m1SSp,
      m1SpS,  m1SS,   m1GpGp, m1GGp,  m1GpG,  m1GG,   m1BpBp, m1BBp,  m1BpB,  m1BB,
      m1SpSp, m1DpSp, m1SpDp, m1DpDp, m1BpGp, m1GpBp, m1GpDp, m1GpSp};
  for (int k : kCreationOrder)
    d.elements[k] = mos1EntryExists(model, k) ? bindInstanceCell(circuit, instance, nodes[k][0], nodes[k][1], pass)
                                              : nullptr;
  // Bit k is set only if entry k exists and neither of its nodes is 0, so an entry on nodes 5 and
  // 0 stays clear even though its cell was requested.
  d.stampedEntries = 0;
  for (int k = 0; k < mos1EntryCount; ++k)
    if (mos1EntryExists(model, k) && nodes[k][0] != 0 && nodes[k][1] != 0)
      d.stampedEntries |= std::uint32_t{1} << k;
  // The internal gate comes last, not second. Slot tables index rhsRow by this order.
  const int rows[8] = {d.drainNode,    d.gateNode,      d.sourceNode,  d.bulkNode,
                       d.drainNodeInt, d.sourceNodeInt, d.bulkNodeInt, d.gateNodeInt};
  for (int k = 0; k < 8; ++k)
    d.rhsRow[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, rows[k], pass);
  aliasRhsRows(d.rhsRow, d.rhsAlias);
  const OptionBlock& options = *circuit->optionBlock;
  d.collapse = mos1Collapse(circuit, model, d);
  mos1GroupEntries(d, d.collapse, options.enableIncrementalIteration != 0, mos1GroundRowRead(options));
  return OK;
}

int MOS1initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  // Filled by position below, and all members are bool, so reordering them would compile yet mix
  // up the conditions.
  struct Given {
    bool vbs, vgs, vds;
  };
  return MOSinitialConditions<MOS1_instance>(models, circuit, [](const MOS1_instance& d) {
    return Given{d.given[mosGivenIcvbs] != 0, d.given[mosGivenIcvgs] != 0, d.given[mosGivenIcvds] != 0};
  });
}

// Remembers where one terminal current is to be written; any other probe is refused with E_BADPARM
// and changes nothing.
int MOS1probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  MOS1_instance& d = mos1Instance(instance);
  if (probe == kMos1CurrentD)
    d.probeIndexD = outputIndex;
  else if (probe == kMos1CurrentG)
    d.probeIndexG = outputIndex;
  else if (probe == kMos1CurrentS)
    d.probeIndexS = outputIndex;
  else if (probe == kMos1CurrentB)
    d.probeIndexB = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

void MOS1probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS1_instance& d = mos1Instance(instance);
      double currents[4];
      mos1DcTerminalCurrents(d, currents);
      // Same terminal order as `currents`, since one k indexes both.
      const int indices[4] = {d.probeIndexD, d.probeIndexG, d.probeIndexS, d.probeIndexB};
      // An index of zero or less means no output. With a multiplier of 2, a drain current of 0.9
      // mA and drain index 3, 1.8 mA is written at 3.
      for (int k = 0; k < 4; ++k)
        if (indices[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], indices[k]);
    }
}
