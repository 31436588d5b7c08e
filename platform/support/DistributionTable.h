// Custom distribution tables of the support library: (deviation,
// probability) points, checked when loaded, and the deviation that a uniform
// draw maps to through the table's cumulative distribution.
#pragma once

#include <cstdint>
#include <vector>

// One point of a lookup table as the tables of expressions hold them.
struct ArbLookUpTableValues {
  std::int32_t index = 0; // position among the written pairs
  double x = 0;
  double y = 0;
};

enum DistTableValuesError : int {
  DistTableOk = 0,
  DistTableDeviationsNotIncreasing = 1,
  DistTableNegativeProbability = 2,
  DistTableAllProbabilitiesZero = 3,
  DistTableValueNotFinite = 4,
};

// The probabilities are the density at each deviation, linear between the
// points; the cumulative distribution is their running trapezoidal area,
// normalised to 1, and a draw is mapped back through it linearly.
class DisributionLookUpTableObject {
public:
  DistTableValuesError load(const std::vector<ArbLookUpTableValues>& points);
  // The deviation at cumulative probability u (clamped to 0..1); 0 for a
  // table that was not loaded.
  double lookUp(double u) const;

private:
  std::vector<double> deviations_;
  std::vector<double> cumulative_;
};
