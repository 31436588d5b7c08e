// The bits of the circuit's mode word, which every load pass rebuilds from the
// caller's LoadMode and which device code tests.
#pragma once

#include <cstdint>

enum ModeWordBit : std::uint32_t {
  modeTransient = 0x1,
  modeAc = 0x2,
  modeDcOp = 0x10,
  modeTransientOp = 0x20,
  modeDcSweep = 0x40,
  initFloat = 0x100,
  initJunction = 0x200,
  initFix = 0x400,
  initSmallSignal = 0x800,
  initTransient = 0x1000,
  initPredict = 0x2000,
  modeUseIc = 0x10000,
  modeSnapshotRestore = 0x20000,
};
