// Tests of the named timers and the seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "platform/support/Random.h"
#include "platform/support/Timers.h"

TEST(Timers, ListedWhileTheyExistAndAccumulateScopes) {
  {
    QzTimer timer("Probe");
    { QzTimerScope scope(timer); }
    { QzTimerScope scope(timer); }
    EXPECT_EQ(timer.count(), 2);
    EXPECT_GE(timer.total(), 0.0);
    const std::vector<QzTimer*> listed = sp_ListTimers();
    EXPECT_NE(std::find(listed.begin(), listed.end(), &timer), listed.end());
  }
  for (QzTimer* t : sp_ListTimers())
    EXPECT_NE(std::string(t->name().c_str()), "Probe");
}

// The generator repeats from a state and stays within [0, 2^31).
TEST(Random, SeededGeneratorRepeatsAndStaysInRange) {
  std::uint32_t a[2] = {12345, 0};
  std::uint32_t b[2] = {12345, 0};
  std::set<std::int32_t> seen;
  for (int k = 0; k < 1000; ++k) {
    const std::int32_t x = sp_Random(a);
    EXPECT_EQ(x, sp_Random(b));
    EXPECT_GE(x, 0);
    seen.insert(x);
  }
  EXPECT_GT(seen.size(), 990u);
}

// The listing has one line per timer with its count and total; clearing
// zeroes every timer.
TEST(Timers, ListingAndClearing) {
  QzTimer timer("ListedProbe");
  timer.add(1.5);
  timer.add(0.25);
  std::ostringstream listing;
  sp_PrintTimers(listing);
  EXPECT_NE(listing.str().find("ListedProbe                               2       1.750000 s\n"), std::string::npos)
      << listing.str();
  clearQzTimers();
  EXPECT_EQ(timer.count(), 0);
  EXPECT_EQ(timer.total(), 0.0);
}
