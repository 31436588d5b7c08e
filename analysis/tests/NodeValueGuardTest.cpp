// Tests of the node-value guard's scan: it stops at the first value a walk of
// one value at a time would stop at, whatever the length, the padding bytes
// beside the values and the block a failing value lies in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/newton/NodeValueGuard.h"

namespace node_value_guard_test {

constexpr Real80 kInf = std::numeric_limits<Real80>::infinity();
constexpr Real80 kNaN = std::numeric_limits<Real80>::quiet_NaN();

// The walk the scan must match.
int walkedFirst(const std::vector<Real80>& values, Real80 limit) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!(std::fabs(values[i]) <= limit))
      return static_cast<int>(i);
  return static_cast<int>(values.size());
}

// Fills the six padding bytes of each slot, which the scan must not read as
// part of a value.
void fillPadding(std::vector<Real80>& values, unsigned char byte) {
  for (Real80& value : values)
    std::memset(reinterpret_cast<unsigned char*>(&value) + 10, byte, sizeof(Real80) - 10);
}

struct Case {
  const char* what;
  int n;
  Real80 limit;
  std::vector<std::pair<int, Real80>> placed; // index, value over the ramp
};

TEST(NodeValueGuard, StopsWhereTheWalkOfOneValueAtATimeStops) {
  const Case cases[] = {
      {"ground alone passes", 0, 100.0L, {}},
      {"ground alone fails", 0, 100.0L, {{0, 100.5L}}},
      {"all pass across blocks", 200, 100.0L, {}},
      {"the limit itself passes, either sign", 70, 100.0L, {{3, 100.0L}, {40, -100.0L}}},
      {"limit's binade, below and above", 70, 100.0L, {{10, 127.0L}, {5, 99.0L}}},
      {"first failure in a later block", 130, 100.0L, {{33, 64.0L}, {100, -100.001L}, {120, 1e300L}}},
      {"two failures in one block, the first wins", 64, 100.0L, {{50, kInf}, {45, -128.0L}}},
      {"last value of a full block", 63, 100.0L, {{63, kNaN}}},
      {"lone value after full blocks", 64, 100.0L, {{64, -kInf}}},
      {"odd tail of a block", 36, 100.0L, {{36, 200.0L}}},
      {"tail of seven after a block's groups of eight", 70, 100.0L, {{70, -101.0L}}},
      {"last group of eight in a block", 127, 100.0L, {{126, 1e5L}}},
      {"not a number first", 99, 100.0L, {{0, -kNaN}}},
      {"tiny and zero values pass",
       40,
       1e-3L,
       {{1, -0.0L}, {2, 1e-4000L}, {3, std::numeric_limits<Real80>::denorm_min()}}},
      {"beyond the limit within its binade", 40, 1e-3L, {{39, 1.5e-3L}}},
      {"a binade above the limit", 40, 1e-3L, {{38, -2.5e-3L}}},
      {"infinite limit passes infinities, not a NaN", 70, kInf, {{5, kInf}, {6, -kInf}, {66, kNaN}}},
  };
  for (const Case& c : cases) {
    for (unsigned char padding : {0x00, 0xff, 0x7f}) {
      std::vector<Real80> values(static_cast<std::size_t>(c.n) + 1);
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = (i % 2 ? -1.0L : 1.0L) * static_cast<Real80>(i % 50) * c.limit / 64;
      for (const auto& [index, value] : c.placed)
        values[static_cast<std::size_t>(index)] = value;
      fillPadding(values, padding);
      EXPECT_EQ(firstValueBeyond(values.data(), c.n, c.limit), walkedFirst(values, c.limit))
          << c.what << ", padding " << static_cast<int>(padding);
    }
  }
}

} // namespace node_value_guard_test
