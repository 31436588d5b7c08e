// The level-2 setup (defaults, the internal nodes behind the four series
// resistances), matrix binding, initial conditions and terminal-current
// probes.
#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ProbeValueSink.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/mos/MosCollapseConditions.h"
#include "devices/mos/MosInitialConditions.h"
#include "devices/mos2/Mos2.h"
#include "devices/mos2/Mos2Stamp.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"

// Prepares instances for simulation: it decides which terminals need an internal node, creates
// those nodes, binds the matrix and right-hand-side entries, and later delivers probed currents.
// Defaults must be applied before the collapse decision, because that decision reads resistances
// and square counts. The node rules built from it are used again by the temperature pass, which
// checks the decision against the one made at setup. Binding reads the internal node numbers, so
// it has to follow setup.
Mos2Collapse mos2Collapse(const Circuit* circuit, const MOS2_model& model, const MOS2_instance& d) {
  const OptionBlock& options = *circuit->optionBlock;
  // Without a sheet resistance the square counts cannot produce any resistance, so they no longer
  // matter.
  const bool noSheet = model.rsh == 0;
  // Source and drain take the default square count of the options unless
  // the instance gives its own.
  const auto squaresAbsent = [&](int givenIndex, double squares, double optionSquares) {
    // A given count wins even when it is zero. With rsh = 50 and a default of 1 square, an
    // instance that gives no count keeps its internal node, while one that gives 0 loses it,
    // provided the model's own resistance is zero.
    return d.given[givenIndex] ? squares == 0 : optionSquares == 0;
  };
  // Bulk and gate have no default square count: only a given one counts.
  return {model.rb == 0 && (noSheet || d.nrb == 0 || !d.given[mosGivenNrb]),
          model.rg == 0 && (noSheet || d.nrg == 0 || !d.given[mosGivenNrg]),
          model.rs == 0 && (noSheet || squaresAbsent(mosGivenNrs, d.nrs, options.defnrs)),
          model.rd == 0 && (noSheet || squaresAbsent(mosGivenNrd, d.nrd, options.defnrd))};
}

// The rules hold pointers into the instance, so they must not outlive it. The collapse flags come
// in as an argument, which lets setup and the later check build the same four rules.
std::array<InternalNodeRule, 4> mos2InternalNodeRules(MOS2_instance& d, const Mos2Collapse& c) {
  return {{{&d.bulkNode, &d.bulkNodeInt, "bulk", c.bulk, kMosBulkCondition},
           {&d.gateNode, &d.gateNodeInt, "gate", c.gate, kMosGateCondition},
           {&d.sourceNode, &d.sourceNodeInt, "source", c.source, kMosSourceCondition},
           {&d.drainNode, &d.drainNodeInt, "drain", c.drain, kMosDrainCondition}}};
}

int MOS2setup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* m = models; m; m = m->next) {
    MOS2applyModelDefaults(circuit, m);
    const MOS2_model& model = mos2Model(m);
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      MOS2_instance& d = mos2Instance(instance);
      circuit->currentInstanceName = instance->name;
      MOS2applyInstanceDefaults(circuit, instance);
      // Built only after both sets of defaults are in, since a missing default could change which
      // nodes collapse.
      const auto rules = mos2InternalNodeRules(d, mos2Collapse(circuit, model, d));
      // The first failure ends setup at once and leaves later instances without internal nodes.
      if (int result = assignInternalNodes(circuit, instance, rules))
        return result;
      checkInternalNodes(circuit, instance, rules);
    }
  }
  return OK;
}

namespace {

// Makes the 28 cells in the given order of entries, then finds the eight
// right-hand-side rows.
int bindCells(Circuit* circuit, DEVinstance* instance, const int (&order)[mos2EntryCount], int pass) {
  MOS2_instance& d = mos2Instance(instance);
  d.quadCellsBound = 0; // a new matrix: the binary128 cells are looked up again
  int nodes[mos2EntryCount][2];
  mos2EntryNodes(d, nodes);
  // The order decides only when a cell is requested. Its pointer is stored under the entry's own
  // index k, so the stamp works the same for either variant.
  for (const int k : order)
    d.elements[k] = bindInstanceCell(circuit, instance, nodes[k][0], nodes[k][1], pass);
  // Internal rows run drain, source, bulk, gate, unlike the external ones, where gate comes
  // second. Code that uses rhsRow has to follow this order.
  const int rows[8] = {d.drainNode,    d.gateNode,      d.sourceNode,  d.bulkNode,
                       d.drainNodeInt, d.sourceNodeInt, d.bulkNodeInt, d.gateNodeInt};
  for (int k = 0; k < 8; ++k)
    d.rhsRow[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, rows[k], pass);
  return OK;
}

} // namespace

int MOS2bindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  // Natural order: each entry is requested at its own index.
  static constexpr int kOrder[mos2EntryCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  return bindCells(circuit, instance, kOrder, pass);
}

// The charge-model variant makes the first twelve cells in another order:
// (b',d'), (b',s'), (b',g'), (s',b'), (s',d'), (s',g'), (d',g'), (g',d'),
// (d',s'), (g',s'), (d',b'), (g',b').
int mos2ChargeModelBindMatrix(Circuit* circuit, DEVinstance* instance, int pass) {
  // Must stay a permutation of 0 to 27. A repeated index would bind one cell twice and leave
  // another pointer unset.
  static constexpr int kOrder[mos2EntryCount] = {
      m2BpDp, m2BpSp, m2BpGp, m2SpBp, m2SpDp, m2SpGp, m2DpGp, m2GpDp, m2DpSp, m2GpSp, m2DpBp, m2GpBp, 12, 13,
      14,     15,     16,     17,     18,     19,     20,     21,     22,     23,     24,     25,     26, 27};
  return bindCells(circuit, instance, kOrder, pass);
}

int MOS2initialConditions(DEVmodel* models, Circuit* circuit, DEVmodel**, const SPICEdev*) {
  struct Given {
    bool vbs, vgs, vds;
  };
  // The shared helper walks the models; the lambda only tells it which of the three voltages this
  // instance was given.
  return MOSinitialConditions<MOS2_instance>(models, circuit, [](const MOS2_instance& d) {
    return Given{d.given[mosGivenIcvbs] != 0, d.given[mosGivenIcvgs] != 0, d.given[mosGivenIcvds] != 0};
  });
}

// One output index is kept per terminal, so registering the same terminal again replaces the
// earlier index. An unknown id returns E_BADPARM and changes nothing.
int MOS2probeRegister(Circuit*, DEVinstance* instance, int probe, int outputIndex) {
  MOS2_instance& d = mos2Instance(instance);
  if (probe == kMos2CurrentD)
    d.probeIndexD = outputIndex;
  else if (probe == kMos2CurrentG)
    d.probeIndexG = outputIndex;
  else if (probe == kMos2CurrentS)
    d.probeIndexS = outputIndex;
  else if (probe == kMos2CurrentB)
    d.probeIndexB = outputIndex;
  else
    return E_BADPARM;
  return OK;
}

void MOS2probeWrite(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const MOS2_instance& d = mos2Instance(instance);
      double currents[4];
      // Computed straight from the last load's results, without going through the cached currents
      // used by the ask.
      mos2DcTerminalCurrents(d, currents);
      const int indices[4] = {d.probeIndexD, d.probeIndexG, d.probeIndexS, d.probeIndexB};
      // An index of zero or less means the terminal is not probed. Currents are per device until
      // here: with a multiplier of 2, a drain current of 1e-3 is written as 2e-3.
      for (int k = 0; k < 4; ++k)
        if (indices[k] > 0)
          output->writeValue(0.0, instance->multiplier * currents[k], indices[k]);
    }
}
