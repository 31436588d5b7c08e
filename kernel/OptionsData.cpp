// Forced options, the pseudo-transient tolerance swap and the values derived
// at the start of a job.
#include "kernel/OptionsData.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/ConvOptionDecoding.h"

namespace {

struct TolerancePair {
  double OptionBlock::*solution;
  double OptionBlock::*pseudoTransient;
};

// The solution tolerances and their pseudo-transient counterparts, pair by pair.
constexpr std::array<TolerancePair, OptionsData::kToleranceCount> kTolerancePairs = {{
    {&OptionBlock::reltol, &OptionBlock::ptareltol},
    {&OptionBlock::abstol, &OptionBlock::ptaabstol},
    {&OptionBlock::vntol, &OptionBlock::ptavntol},
    {&OptionBlock::chgtol, &OptionBlock::ptachgtol},
    {&OptionBlock::fluxtol, &OptionBlock::ptafluxtol},
    {&OptionBlock::pivtol, &OptionBlock::ptapivtol},
    {&OptionBlock::pivrel, &OptionBlock::ptapivrel},
    {&OptionBlock::trtol, &OptionBlock::ptatrtol},
    {&OptionBlock::itl4, &OptionBlock::ptaitl4},
    {&OptionBlock::reltolMax, &OptionBlock::ptareltolMax},
    {&OptionBlock::abstolMax, &OptionBlock::ptaabstolMax},
    {&OptionBlock::vntolMax, &OptionBlock::ptavntolMax},
}};

} // namespace

// Only forced sets leave an entry: every circuit stores each option's
// default, and an entry per option would cost an allocation each time.
OptionsData::SetDecision OptionsData::decideSet(int id, bool force) {
  const auto known = forcedOptions_.find(id);
  if (known != forcedOptions_.end() && known->second)
    return force ? SetDecision::RefuseForced : SetDecision::IgnoreForced;
  if (force)
    forcedOptions_[id] = true;
  return SetDecision::Store;
}

void OptionsData::usePtaTolerances(OptionBlock& block) {
  if (!tolerancesSaved_) {
    for (std::size_t i = 0; i < kToleranceCount; ++i)
      savedTolerances_[i] = block.*kTolerancePairs[i].solution;
    tolerancesSaved_ = true;
  }
  for (const TolerancePair& pair : kTolerancePairs)
    block.*pair.solution = block.*pair.pseudoTransient;
}

void OptionsData::restoreTolerances(OptionBlock& block) const {
  if (!tolerancesSaved_)
    return;
  for (std::size_t i = 0; i < kToleranceCount; ++i)
    block.*kTolerancePairs[i].solution = savedTolerances_[i];
}

void OptionsData::deriveJobStartValues(OptionBlock& block) {
  if (block.ptaabstol == 0.0)
    block.ptaabstol = block.abstol;
  if (block.ptavntol == 0.0)
    block.ptavntol = block.vntol;
  bool advanced = false;
  CKTdecodeConvOption(block.conv, &advanced, nullptr, nullptr);
  block.enableIncrementalIteration = advanced ? 1 : 0;
  block.nomTemp = block.tnom + 273.15;
}

bool OptionsData::onJobPhase(Circuit* circuit, JOB*, int phase, MessageHandler*) {
  if (phase != 0)
    return true;
  Circuit* owner = circuit ? circuit : circuit_;
  assert(owner && owner->optionValues);
  deriveJobStartValues(*owner->optionValues);
  return true;
}
