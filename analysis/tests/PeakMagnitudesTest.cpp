// Tests of the peak pass: the largest magnitude and the per-equation peaks
// come out as a walk of one equation at a time gives them, bit for bit,
// whatever the length of the solution and wherever a value that is not a
// number or beyond the float range lies, and whether they come in 80-bit or
// already in double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/newton/PeakMagnitudes.h"

namespace peak_magnitudes_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The walk the pass must match: largest = std::max(|v|, largest) in turn, and
// each peak raised to |v| in float, capped at FLT_MAX.
double walkedLargest(const std::vector<Real80>& solution, double largest, std::vector<float>* peaks) {
  for (std::size_t i = 1; i < solution.size(); ++i) {
    const double v = std::fabs(static_cast<double>(solution[i]));
    largest = std::max(v, largest);
    if (peaks) {
      const float magnitude = static_cast<float>(std::min(v, static_cast<double>(FLT_MAX)));
      (*peaks)[i] = (*peaks)[i] < magnitude ? magnitude : (*peaks)[i];
    }
  }
  return largest;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
  const char* what;
  int n;
  double startLargest;
  std::vector<std::pair<int, Real80>> placed; // equation, value over the ramp
};

TEST(PeakMagnitudes, MatchTheWalkOfOneEquationAtATime) {
  const Case cases[] = {
      {"empty solution keeps the largest", 0, 2.5, {}},
      {"one equation", 1, 0.0, {}},
      {"two equations", 2, 0.0, {}},
      {"a block less one", 63, 0.0, {}},
      {"one block", 64, 0.0, {}},
      {"a block and one", 65, 0.0, {}},
      {"several blocks, odd", 201, 0.0, {}},
      {"largest carried in exceeds them all", 130, 1e9, {}},
      {"largest carried in is not a number", 130, kNaN, {}},
      {"not a number in a pair", 130, 0.0, {{70, kNaN}}},
      {"not a number last, after a pair", 129, 0.0, {{129, kNaN}}},
      {"not a number at the very end of a block", 128, 0.0, {{64, kNaN}}},
      {"not a number first, then larger values", 130, 0.0, {{1, kNaN}, {2, -5e3L}}},
      {"not a number in the upper pair of a four, after a larger value", 66, 0.0, {{2, 50.0L}, {3, kNaN}}},
      {"not a number in the pair after the fours", 70, 0.0, {{70, kNaN}, {68, 8.0L}}},
      {"largest in the pair after the fours", 70, 0.0, {{69, -6e5L}}},
      {"beyond the float range and infinite", 130, 0.0, {{5, 1e300L}, {6, -1e4000L}, {90, INFINITY}}},
      {"negative zeros and ties", 66, 0.0, {{3, -0.0L}, {4, 7.0L}, {65, -7.0L}, {66, -0.0L}}},
      {"negative values only", 65, -1.0, {{1, -3.0L}, {65, -4.0L}}},
  };
  for (const Case& k : cases) {
    for (const bool withPeaks : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.what << (withPeaks ? ", with peaks" : ", largest only"));
      std::vector<Real80> solution(static_cast<std::size_t>(k.n) + 1);
      for (int i = 1; i <= k.n; ++i)
        solution[i] = (i % 3 == 0 ? -1 : 1) * static_cast<Real80>(i % 17) / 7.0L;
      for (const auto& [i, value] : k.placed)
        solution[i] = value;
      // Peaks above and below the values, one not a number.
      std::vector<float> peaks(solution.size());
      for (std::size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = static_cast<float>(i % 5) * 0.6f;
      if (peaks.size() > 10)
        peaks[10] = std::numeric_limits<float>::quiet_NaN();
      std::vector<float> expectedPeaks = peaks;
      const double expected = walkedLargest(solution, k.startLargest, withPeaks ? &expectedPeaks : nullptr);

      // The pass over the 80-bit solution, and over its values already in double.
      std::vector<double> narrowed(solution.size());
      for (int i = 1; i <= k.n; ++i)
        narrowed[i - 1] = static_cast<double>(solution[i]);
      for (const bool fromDouble : {false, true}) {
        SCOPED_TRACE(fromDouble ? "values in double" : "80-bit values");
        std::vector<float> raised = peaks;
        float* tracked = withPeaks ? raised.data() : nullptr;
        const double largest = fromDouble ? notePeakMagnitudesOf(narrowed.data(), k.n, k.startLargest, tracked)
                                          : notePeakMagnitudes(solution.data(), k.n, k.startLargest, tracked);
        EXPECT_TRUE(sameBits(largest, expected)) << largest << " against " << expected;
        for (std::size_t i = 0; i < raised.size(); ++i)
          EXPECT_TRUE(sameBits(raised[i], expectedPeaks[i])) << "peak " << i << ": " << raised[i] << " against "
                                                             << expectedPeaks[i];
      }
    }
  }
}

} // namespace peak_magnitudes_test
