// Cache line size, clock, processor counts, the floating-point reset and the
// large blocks.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>

#include "platform/support/CacheLineSize.h"
#include "platform/support/FpuReset.h"
#include "platform/support/LargeBlocks.h"
#include "platform/support/ProcessorCount.h"
#include "platform/support/Seconds.h"

namespace {

TEST(SystemInfo, CacheLineIsAPositiveMultipleOfSixteen) {
  EXPECT_GT(global_CacheLineSize, 0);
  EXPECT_EQ(global_CacheLineSize % 16, 0);
  // The global has to agree with a fresh query, so a stale or unset value shows up here.
  EXPECT_EQ(global_CacheLineSize, sp_QueryCacheLineSize());
}

TEST(SystemInfo, ClockNeverGoesBackwards) {
  double previous = seconds();
  for (int i = 0; i < 1000; ++i) {
    const double now = seconds();
    // Equal readings are allowed, since two calls may fall within one tick of the clock.
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(SystemInfo, ProcessorCounts) {
  EXPECT_GE(sp_GetNumCores(), 1);
  EXPECT_GE(sp_GetNumPhysicalProcessors(), 1);
  EXPECT_LE(sp_GetNumPhysicalProcessors(), sp_GetNumCores());
}

TEST(SystemInfo, PhysicalCoresFromCpuinfoText) {
  struct Case {
    const char* text;
    int cores;
  };
  // A core is a distinct pair of physical id and core id. The eight processors of the first text
  // give the pairs 0/0, 0/1, 1/0 and 1/1, each twice, hence 4. Without a physical id the core ids
  // alone tell cores apart, so 0 and 3 make 2. Text without core ids gives 0, which means that
  // nothing could be counted.
  const Case cases[] = {
      // Two packages, two cores each, two threads per core.
      {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
       "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\n\n"
       "processor\t: 2\nphysical id\t: 1\ncore id\t\t: 0\n\n"
       "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 1\n\n"
       "processor\t: 4\nphysical id\t: 0\ncore id\t\t: 0\n\n"
       "processor\t: 5\nphysical id\t: 0\ncore id\t\t: 1\n\n"
       "processor\t: 6\nphysical id\t: 1\ncore id\t\t: 0\n\n"
       "processor\t: 7\nphysical id\t: 1\ncore id\t\t: 1\n",
       4},
      {"processor\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\ncore id\t\t: 3\n", 2},
      {"processor\t: 0\nmodel name\t: something\n", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sp_CountPhysicalCores(c.text), c.cores);
  EXPECT_EQ(sp_CountPhysicalCores(nullptr), 0);
}

TEST(SystemInfo, ResetFpuRestoresRoundingToNearest) {
  // The mode has to change here, or the check after the reset would pass without proving anything.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  sp_ResetFpu();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // Volatile makes the multiplication happen at run time, under the mode the reset left, instead
  // of being folded by the compiler.
  volatile double third = 1.0 / 3.0;
  EXPECT_EQ(third * 3.0, 1.0);
}

TEST(LargeBlocks, ReallocKeepsContents) {
  auto* block = static_cast<double*>(vMalloc(4 * sizeof(double), 1000 * sizeof(double)));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4; ++i)
    block[i] = i + 0.5;
  // The block may move, so the old pointer is replaced by the result.
  block = static_cast<double*>(vRealloc(block, 1000 * sizeof(double)));
  ASSERT_NE(block, nullptr);
  // Halves are exact in binary, so comparing for equality is sound.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(block[i], i + 0.5);
  vFree(block);
  vFree(nullptr);
}

} // namespace
