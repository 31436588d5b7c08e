// The process's maintenance commands: the named timers, the end of the
// front-end event loop and the heap report.
#pragma once

#include <cstdint>

// Counts of the C runtime heap; the runtime's statistics give no per-block
// walk, so the block counts and largest sizes are those it reports, or zero.
struct HeapStatistics {
  std::int64_t usedBytes = 0;
  std::int64_t usedBlocks = 0;
  std::int64_t freeBytes = 0;
  std::int64_t freeBlocks = 0;
  std::int64_t largestFree = 0;
  std::int64_t largestUsed = 0;
};

void collectHeapStatistics(HeapStatistics* out);
