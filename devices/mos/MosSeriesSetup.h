// Setup, matrix binding and convergence test shared by the level-2
// charge-model and level-3 MOSFETs, whose records name their fields alike:
// the four series-resistance rules with the internal nodes behind them (a
// terminal left unconnected gets a node of its own), the 28 cells and eight
// right-hand-side rows, and the test of the channel and junction currents'
// predicted changes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/load/ConvFailRecording.h"
#include "devices/load/ModeWord.h"
#include "devices/partition/PartitionBinding.h"
#include "devices/support/InstanceBinding.h"
#include "platform/kelvar/YVector.h"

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

inline constexpr const char* kMosBulkCondition = "RB==0&&(RSH==0||NRB==0||!(INST_GIVEN(nrb)))";
inline constexpr const char* kMosGateCondition = "RG==0&&(RSH==0||NRG==0||!(INST_GIVEN(nrg)))";
inline constexpr const char* kMosSourceCondition =
    "RS==0&&(RSH==0||NRS==0&&INST_GIVEN(nrs)||OPTION(defnrs)==0&&!(INST_GIVEN(nrs)))";
inline constexpr const char* kMosDrainCondition =
    "RD==0&&(RSH==0||NRD==0&&INST_GIVEN(nrd)||OPTION(defnrd)==0&&!(INST_GIVEN(nrd)))";

// Gives every internal node a number: a collapsed rule shares its terminal's
// number, an unconnected terminal (-1) gets the node "<instance>#B" (or G, S,
// D) and a resistive terminal the node "<instance>#bulk" (gate, source,
// drain); then lists every collapsed rule whose internal node a nodeset or
// initial condition has tied elsewhere. A node that cannot be made fails the
// setup rather than being asked for again.
template <class Instance>
int mosAssignSeriesNodes(Circuit* circuit, DEVinstance* instance, Instance& d, const MosSeriesCollapse& collapse) {
  struct Rule {
    std::int32_t* terminal;
    std::int32_t* internal;
    const char* terminalName;
    const char* internalName;
    bool collapsible;
    const char* condition;
  };
  const Rule rules[4] = {
      {&d.bulkNode, &d.bulkNodePrime, "B", "bulk", collapse.bulk, kMosBulkCondition},
      {&d.gateNode, &d.gateNodePrime, "G", "gate", collapse.gate, kMosGateCondition},
      {&d.sourceNode, &d.sourceNodePrime, "S", "source", collapse.source, kMosSourceCondition},
      {&d.drainNode, &d.drainNodePrime, "D", "drain", collapse.drain, kMosDrainCondition},
  };
  for (const Rule& rule : rules)
    if (*rule.internal == 0)
      *rule.internal = -1;
  for (;;) {
    for (bool changed = true; changed;) {
      changed = false;
      for (const Rule& rule : rules)
        if (rule.collapsible && (*rule.terminal == -1) != (*rule.internal == -1)) {
          *(*rule.terminal == -1 ? rule.terminal : rule.internal) = std::max(*rule.terminal, *rule.internal);
          changed = true;
        }
    }
    const Rule* open = nullptr;
    for (const Rule& rule : rules)
      if (*rule.terminal == -1 || *rule.internal == -1) {
        open = &rule;
        break;
      }
    if (!open)
      break;
    const bool terminal = *open->terminal == -1;
    const char* suffix = terminal ? open->terminalName : open->internalName;
    int made = -1;
    const int result = devif_MakeInternalNode(circuit, instance->name, suffix, "", 1, &made, instance);
    if (made <= 0) {
      devif_Error(circuit, "Instance '%s': internal node '%s#%s' cannot be made", instance->name, instance->name,
                  suffix);
      return result != OK ? result : ER_GENERAL;
    }
    *(terminal ? open->terminal : open->internal) = made;
  }
  for (const Rule& rule : rules)
    if (rule.collapsible && *rule.terminal != *rule.internal)
      devif_Error(circuit,
                  "Instance '%s': '%s' is not valid for this device.\nThis is possibly caused by a nodeset/initial "
                  "condition\nattached to an internal node",
                  instance->name, rule.condition);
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

// State slots of the running peaks of the channel, bulk-source and
// bulk-drain currents.
inline constexpr int kMosStateChannelPeak = 3, kMosStateBsPeak = 4, kMosStateBdPeak = 5;

// The convergence test: each instance's channel and junction currents
// against their changes predicted from the solve (the solve's result itself
// under incremental iteration).
template <class Instance, class InstanceOf>
int mosConvTest(DEVmodel* models, Circuit* circuit, ConvTestReport* report, InstanceOf instanceOf) {
  const bool incremental = circuit->optionBlock->enableIncrementalIteration != 0;
  const bool trace = report && report->traceEnabled;
  const bool reportEvery = report && report->recordFailures;
  const Real80* rhs = circuit->rhs;
  const Real80* x = circuit->solution;
  const auto change = [&](int node) { return incremental ? rhs[node] : rhs[node] - x[node]; };
  struct Check {
    double current, change;
    int slot;
  };
  for (DEVmodel* m = models; m; m = m->next)
    for (DEVinstance* instance = m->instances; instance; instance = instance->next) {
      const Instance& d = instanceOf(instance);
      if ((circuit->mode & initFix) && d.off)
        continue;
      const Real80 vs = change(d.sourceNodePrime);
      const double dvds = static_cast<double>(change(d.drainNodePrime) - vs);
      const double dvgs = static_cast<double>(change(d.gateNodePrime) - vs);
      const double dvbs = static_cast<double>(change(d.bulkNodePrime) - vs);
      const Check checks[3] = {
          {d.ivds, d.gmbs * dvbs + d.gds * dvds + d.gm * dvgs, kMosStateChannelPeak},
          {d.ivbs, d.gbsOut * dvbs, kMosStateBsPeak},
          {d.ivbd, d.gbdVds * dvds + d.gbdVbs * dvbs, kMosStateBdPeak},
      };
      bool failedBefore = false;
      for (int k = 0; k < 3; ++k) {
        const Check& c = checks[k];
        const double peak = std::max(std::fabs(c.current + c.change), std::fabs(c.current));
        const int at = instance->firstState + c.slot;
        const double previous = circuit->states[1][at];
        circuit->states[0][at] = std::max(previous, peak);
        const double tolerance = (peak + previous * *circuit->pointTol) * *circuit->reltol + *circuit->abstol;
        const bool failed = tolerance < std::fabs(c.change);
        if (trace && report->traceList) {
          const double entry[4] = {static_cast<double>(report->traceIndex), c.current, c.change, tolerance};
          devif_ReportConvDetail(circuit, instance->ext, report->traceList, entry, k);
        }
        if (!failed)
          continue;
        circuit->nonConvergedCount += 1;
        if (!failedBefore && reportEvery)
          devif_ReportConvFail(circuit, instance->ext, nullptr, 0);
        failedBefore = true;
        if (!trace)
          break;
      }
      // Without reports or traces the first unconverged instance ends its model's test.
      if (failedBefore && !trace && !reportEvery)
        break;
    }
  return OK;
}

// The names of the three tested currents.
inline int mosConvNames(Circuit* circuit, DEVinstance*, YVector<const char*>* names) {
  names->clear();
  for (const char* name : {"BVDS", "BVBS", "BVBD"})
    names->push_back(devif_InternString(circuit, name));
  return OK;
}
