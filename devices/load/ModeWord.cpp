// The mode word of a load pass, built from the caller's LoadMode.
#include "devices/load/LoadPass.h"

#include <array>

#include "kernel/Circuit.h"
#include "loadservices/LoadMode.h"
#include "loadservices/TransientJobAccess.h"
#include "devices/load/ModeWord.h"

namespace {

// Indexed by LoadMode::mode and LoadMode::initMode; values outside the tables
// add no bit.
constexpr std::array<std::uint32_t, 6> kAnalysisBits = {0, modeDcOp, modeTransient, modeAc, modeTransientOp,
                                                        modeDcOp | modeDcSweep};
constexpr std::array<std::uint32_t, 6> kInitBits = {0, initFloat, initJunction, initSmallSignal, initTransient,
                                                    initPredict};

// Both ends are tested before indexing, so -1 or 6 yields 0 rather than a read outside the six
// entries.
std::uint32_t tableBit(const std::array<std::uint32_t, 6>& table, int index) {
  return index >= 0 && index < static_cast<int>(table.size()) ? table[index] : 0;
}

} // namespace

std::uint32_t CKTmodeWord(const LoadMode& loadMode, bool useIc) {
  std::uint32_t word = useIc ? modeUseIc : 0;
  // A fix pass bypasses the init table: with initMode 2 the word gets initFix but not
  // initJunction. Only initMode 5 still adds its bit, giving 0x400 | 0x2000 = 0x2400.
  if (loadMode.initFix)
    word |= initFix | (loadMode.initMode == 5 ? initPredict : 0);
  else
    word |= tableBit(kInitBits, loadMode.initMode);
  // Mode 5 sets two bits, 0x10 | 0x40 = 0x50, so a test for modeDcOp also holds during a sweep.
  word |= tableBit(kAnalysisBits, loadMode.mode);
  if (loadMode.snapshotRestore)
    word |= modeSnapshotRestore;
  return word;
}

void CKTsetLoadMode(Circuit* circuit, const LoadMode& loadMode) {
  // Assigned rather than or-ed in, so no bit of the previous pass survives.
  circuit->mode = CKTmodeWord(loadMode, CKTisUicTransient(circuit));
}
