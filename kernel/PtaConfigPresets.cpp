// The "ptaConfig" preset table: ramp times 0.1, 1 and 10 seconds for each of
// five node values.
#include "kernel/PtaConfigPresets.h"

#include <array>

namespace {

struct PtaPreset {
  double rampTime;
  double nodeValue;
};

constexpr std::array<PtaPreset, 15> kPtaPresets = {{
    {0.1, 0}, {1, 0}, {10, 0},
    {0.1, 1e-11}, {1, 1e-11}, {10, 1e-11},
    {0.1, 1e-10}, {1, 1e-10}, {10, 1e-10},
    {0.1, 1e-9}, {1, 1e-9}, {10, 1e-9},
    {0.1, 1e-8}, {1, 1e-8}, {10, 1e-8},
}};

} // namespace

void applyPtaConfigPreset(OptionBlock& block) {
  if (block.ptaConfig < 1 || block.ptaConfig > static_cast<int>(kPtaPresets.size()))
    return;
  const PtaPreset& preset = kPtaPresets[block.ptaConfig - 1];
  block.ptaRampTime = preset.rampTime;
  block.ptaNodeVal = preset.nodeValue;
}
