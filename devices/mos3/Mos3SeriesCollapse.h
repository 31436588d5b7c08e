// Which of a level-3 instance's four series resistances are absent: read by
// the setup when it makes the internal nodes, by the temperature pass that
// checks a step keeps them, and by the loads.
#pragma once

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "devices/mos/MosSeriesSetup.h"
#include "devices/mos3/Mos3.h"

inline MosSeriesCollapse mos3SeriesCollapse(const Circuit* circuit, const MOS3_model& model, const MOS3_instance& d) {
  return mosSeriesCollapse(*circuit->optionBlock,
                           {model.rb, model.rg, model.rs, model.rd, model.rsh, d.nrb, d.nrg, d.nrs, d.nrd,
                            d.given[mosGivenNrb] != 0, d.given[mosGivenNrg] != 0, d.given[mosGivenNrs] != 0,
                            d.given[mosGivenNrd] != 0});
}
