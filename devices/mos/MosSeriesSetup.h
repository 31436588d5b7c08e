// Setup, matrix binding and convergence test shared by the level-2
// charge-model and level-3 MOSFETs, whose records name their fields alike:
// the four series-resistance rules with the internal nodes behind them (a
// terminal left unconnected gets a node of its own), the 28 cells and eight
// right-hand-side rows, and the test of the channel and junction currents'
// predicted changes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/mos/MosCollapseConditions.h"
#include "devices/mos/MosConvergence.h"
#include "devices/mos/MosStates.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "platform/support/YVector.h"

// The series-resistance parameters the four rules read.
struct MosSeriesInputs {
  double rb, rg, rs, rd, rsh;
  double nrb, nrg, nrs, nrd;
  bool nrbGiven, nrgGiven, nrsGiven, nrdGiven;
};

// True for a terminal without series resistance, whose internal node is the
// terminal's; in the order bulk, gate, source, drain. Bulk and gate take
// their squares only from the instance, source and drain from the options
// when the instance gives none.
struct MosSeriesCollapse {
  bool bulk, gate, source, drain;
};

inline MosSeriesCollapse mosSeriesCollapse(const OptionBlock& options, const MosSeriesInputs& p) {
  const bool noSheet = p.rsh == 0;
  const auto squaresAbsent = [](bool given, double squares, double optionSquares) {
    return given ? squares == 0 : optionSquares == 0;
  };
  return {p.rb == 0 && (noSheet || p.nrb == 0 || !p.nrbGiven), p.rg == 0 && (noSheet || p.nrg == 0 || !p.nrgGiven),
          p.rs == 0 && (noSheet || squaresAbsent(p.nrsGiven, p.nrs, options.defnrs)),
          p.rd == 0 && (noSheet || squaresAbsent(p.nrdGiven, p.nrd, options.defnrd))};
}

// The internal node behind each terminal, in the order bulk, gate, source,
// drain.
template <class Instance>
std::array<InternalNodeRule, 4> mosSeriesRules(Instance& d, const MosSeriesCollapse& collapse) {
  return {{{&d.bulkNode, &d.bulkNodePrime, "bulk", collapse.bulk, kMosBulkCondition},
           {&d.gateNode, &d.gateNodePrime, "gate", collapse.gate, kMosGateCondition},
           {&d.sourceNode, &d.sourceNodePrime, "source", collapse.source, kMosSourceCondition},
           {&d.drainNode, &d.drainNodePrime, "drain", collapse.drain, kMosDrainCondition}}};
}

// Gives every internal node a number: a collapsed rule shares its terminal's
// number, an unconnected terminal (-1) gets the node "<instance>#B" (or G, S,
// D) and a resistive terminal the node "<instance>#bulk" (gate, source,
// drain); then lists every collapsed rule whose internal node a nodeset or
// initial condition has tied elsewhere. A node that cannot be made fails the
// setup rather than being asked for again.
template <class Instance>
int mosAssignSeriesNodes(Circuit* circuit, DEVinstance* instance, Instance& d, const MosSeriesCollapse& collapse) {
  const std::array<InternalNodeRule, 4> rules = mosSeriesRules(d, collapse);
  std::int32_t* const terminals[4] = {&d.bulkNode, &d.gateNode, &d.sourceNode, &d.drainNode};
  constexpr const char* kTerminalNames[4] = {"B", "G", "S", "D"};
  for (const InternalNodeRule& rule : rules)
    if (*rule.inner == 0)
      *rule.inner = -1;
  for (;;) {
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t k = 0; k < rules.size(); ++k)
        if (rules[k].collapsed && (*terminals[k] == -1) != (*rules[k].inner == -1)) {
          *(*terminals[k] == -1 ? terminals[k] : rules[k].inner) = std::max(*terminals[k], *rules[k].inner);
          changed = true;
        }
    }
    std::size_t open = 0;
    while (open < rules.size() && *terminals[open] != -1 && *rules[open].inner != -1)
      ++open;
    if (open == rules.size())
      break;
    const bool terminal = *terminals[open] == -1;
    const char* suffix = terminal ? kTerminalNames[open] : rules[open].suffix;
    int made = -1;
    const int result = devif_MakeInternalNode(circuit, instance->name, suffix, "", 1, &made, instance);
    if (made <= 0) {
      devif_Error(circuit, "Instance '%s': internal node '%s#%s' cannot be made", instance->name, instance->name,
                  suffix);
      return result != OK ? result : ER_GENERAL;
    }
    *(terminal ? terminals[open] : rules[open].inner) = made;
  }
  checkInternalNodes(circuit, instance, rules);
  return OK;
}

// The eight nodes of an instance, in right-hand-side order.
enum MosNode : int { mosD, mosG, mosS, mosB, mosDp, mosSp, mosBp, mosGp };
struct MosCell {
  MosNode row, column;
};

// Binds the cells into `d.elements` (cell k at k), made in the order
// `creation` lists them, and the eight right-hand-side rows; a new matrix
// drops the binary128 cells, which the next binary128 load looks up again.
template <class Instance, int N>
int mosBindMatrix(Circuit* circuit, DEVinstance* instance, Instance& d, const MosCell (&cells)[N],
                  const int (&creation)[N], int pass) {
  const int nodes[8] = {d.drainNode,      d.gateNode,        d.sourceNode,    d.bulkNode,
                        d.drainNodePrime, d.sourceNodePrime, d.bulkNodePrime, d.gateNodePrime};
  d.quadElementsBound = 0;
  for (int k : creation)
    d.elements[k] = bindInstanceCell(circuit, instance, nodes[cells[k].row], nodes[cells[k].column], pass);
  std::int32_t* rows[8] = {&d.drainRhs,      &d.gateRhs,        &d.sourceRhs,    &d.bulkRhs,
                           &d.drainPrimeRhs, &d.sourcePrimeRhs, &d.bulkPrimeRhs, &d.gatePrimeRhs};
  for (int k = 0; k < 8; ++k)
    *rows[k] = devif_GetRhsIndexMP(circuit, instance->loadPartition, nodes[k], pass);
  return OK;
}

// The same, made in the table's order.
template <class Instance, int N>
int mosBindMatrix(Circuit* circuit, DEVinstance* instance, Instance& d, const MosCell (&cells)[N], int pass) {
  int creation[N];
  for (int k = 0; k < N; ++k)
    creation[k] = k;
  return mosBindMatrix(circuit, instance, d, cells, creation, pass);
}

// The convergence test on records that name their fields alike.
template <class Instance, class InstanceOf>
int mosConvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, InstanceOf instanceOf) {
  return mosTestConvergence(models, circuit, report, instanceOf,
                            [](const Instance& d, const auto& change, MosConvCheck (&checks)[3]) {
                              const Real80 vs = change(d.sourceNodePrime);
                              const double dvds = static_cast<double>(change(d.drainNodePrime) - vs);
                              const double dvgs = static_cast<double>(change(d.gateNodePrime) - vs);
                              const double dvbs = static_cast<double>(change(d.bulkNodePrime) - vs);
                              checks[0] = {d.ivds, d.gmbs * dvbs + d.gds * dvds + d.gm * dvgs, kMosStateChanMax};
                              checks[1] = {d.ivbs, d.gbsOut * dvbs, kMosStateBsMax};
                              checks[2] = {d.ivbd, d.gbdVds * dvds + d.gbdVbs * dvbs, kMosStateBdMax};
                            });
}
