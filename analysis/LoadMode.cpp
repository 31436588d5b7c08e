// Translation of a load mode record into the circuit's mode word.
#include "analysis/LoadMode.h"

#include <cassert>

namespace {

// Both tables are indexed directly by numbers that start at 1, so entry 0 is padding.
constexpr std::uint32_t kModeBits[] = {0, 0x10, 0x1, 0x2, 0x20, 0x50};
constexpr std::uint32_t kInitBits[] = {0, 0x100, 0x200, 0x800, 0x1000, 0x2000};
constexpr std::uint32_t kFixBit = 0x400;
constexpr std::uint32_t kPredictorFixBits = 0x2400;
constexpr std::uint32_t kSnapshotRestoreBit = 0x20000;
constexpr std::uint32_t kUseInitialConditionsBit = 0x10000;

} // namespace

std::uint32_t loadModeFlags(const LoadMode& loadMode, bool uicTransient) {
  assert(loadMode.mode >= 1 && loadMode.mode <= 5);
  assert(loadMode.initMode >= 1 && loadMode.initMode <= 5);
  std::uint32_t flags = kModeBits[loadMode.mode];
  // A fix replaces the init bit instead of joining it. Mode 2 with init mode 3 gives 0x1 | 0x800 =
  // 0x801 without a fix and 0x1 | 0x400 = 0x401 with one.
  if (loadMode.initFix)
    flags |= loadMode.initMode == 5 ? kPredictorFixBits : kFixBit;
  else
    flags |= kInitBits[loadMode.initMode];
  if (loadMode.snapshotRestore)
    flags |= kSnapshotRestoreBit;
  if (uicTransient)
    flags |= kUseInitialConditionsBit;
  return flags;
}
