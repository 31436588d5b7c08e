// The presets of the option "ptaConfig" for the pseudo-transient ramp time and
// node capacitance.
#pragma once

#include "kernel/OptionBlock.h"

// "ptaConfig" 1 to 15 sets "ptaRampTime" and "ptaNodeVal" from its row; any
// other value changes nothing.
void applyPtaConfigPreset(OptionBlock& block);
