// Which of a level-1 instance's four series resistances are absent, so that
// the terminal's internal node is the terminal itself: read by the setup
// when it makes the internal nodes, and kept in the instance by the binding
// and the temperature pass (which forms the resistances' conductances) for
// the loads.
#pragma once

#include <array>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "devices/junction/InternalNodeRule.h"
#include "devices/mos/MosCollapseConditions.h"
#include "devices/mos1/Mos1.h"

inline Mos1Collapse mos1Collapse(const Circuit* circuit, const MOS1_model& model, const MOS1_instance& d) {
  // Without a sheet resistance (the usual case, asked first) only the four
  // resistances count.
  if (model.rsh == 0)
    return {model.rb == 0, model.rg == 0, model.rs == 0, model.rd == 0};
  const OptionBlock& options = *circuit->optionBlock;
  // Source and drain take the default square count of the options unless
  // the instance gives its own.
  const auto squaresAbsent = [&](int givenIndex, double squares, double optionSquares) {
    return d.given[givenIndex] ? squares == 0 : optionSquares == 0;
  };
  return {model.rb == 0 && d.nrb == 0, model.rg == 0 && d.nrg == 0,
          model.rs == 0 && squaresAbsent(mosGivenNrs, d.nrs, options.defnrs),
          model.rd == 0 && squaresAbsent(mosGivenNrd, d.nrd, options.defnrd)};
}

// The internal nodes behind the four terminals, in the order setup makes them.
inline std::array<InternalNodeRule, 4> mos1InternalNodeRules(MOS1_instance& d, const Mos1Collapse& c) {
  return {{{&d.bulkNode, &d.bulkNodeInt, "bulk", c.bulk, "RB==0&&(RSH==0||NRB==0)"},
           {&d.gateNode, &d.gateNodeInt, "gate", c.gate, "RG==0&&(RSH==0||NRG==0)"},
           {&d.sourceNode, &d.sourceNodeInt, "source", c.source, kMosSourceCondition},
           {&d.drainNode, &d.drainNodeInt, "drain", c.drain, kMosDrainCondition}}};
}
