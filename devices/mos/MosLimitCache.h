// The per-instance record through which a MOS load limits its three terminal
// voltages once per evaluation while it asks for them one at a time: the
// first ask of an evaluation limits and stores all three, the others read
// them. Each precision keeps its own three values; the mark is shared.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

struct MOSlimitCache {
  std::uint8_t computed; // the values of the present evaluation are stored
  double vbs, vgs, vds;  // measured orientation
  Real80 vbsExt, vgsExt, vdsExt;
  Quad vbsQuad, vgsQuad, vdsQuad;
};
