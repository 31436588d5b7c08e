// Custom distribution tables: validation and the inverse cumulative lookup.
#include "platform/support/DistributionTable.h"

#include <algorithm>
#include <cmath>

// Checks all points before storing any, so a rejected table leaves the object empty and lookUp
// then gives 0.
DistTableValuesError DisributionLookUpTableObject::load(const std::vector<ArbLookUpTableValues>& points) {
  deviations_.clear();
  cumulative_.clear();
  bool anyPositive = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
      return DistTableValueNotFinite;
    // Equal deviations are refused too, so every interval has a width above zero.
    if (i > 0 && !(points[i].x > points[i - 1].x))
      return DistTableDeviationsNotIncreasing;
    if (!(points[i].y >= 0))
      return DistTableNegativeProbability;
    anyPositive = anyPositive || points[i].y > 0;
  }
  if (!anyPositive)
    return DistTableAllProbabilitiesZero;
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Adds the trapezoid between neighbouring points. Probabilities of 2 at 0, 1 and 3 give areas
    // 0, 2 and 6, scaled below to 0, 1/3 and 1.
    if (i > 0)
      area += 0.5 * (points[i].y + points[i - 1].y) * (points[i].x - points[i - 1].x);
    deviations_.push_back(points[i].x);
    cumulative_.push_back(area);
  }
  // A single point has no area and keeps its 0, which lookUp handles apart.
  if (area > 0)
    for (double& c : cumulative_)
      c /= area;
  return DistTableOk;
}

double DisributionLookUpTableObject::lookUp(double u) const {
  if (deviations_.empty())
    return 0;
  // A single point, or a single positive point between zeros, has no width.
  if (cumulative_.back() <= 0)
    return deviations_.front();
  u = std::clamp(u, 0.0, 1.0);
  // Finds the first entry not below u, so a value on a flat stretch gives the start of that
  // stretch.
  const auto above = std::lower_bound(cumulative_.begin(), cumulative_.end(), u);
  const std::size_t i = static_cast<std::size_t>(above - cumulative_.begin());
  if (i == 0)
    return deviations_.front();
  if (i >= cumulative_.size())
    return deviations_.back();
  const double span = cumulative_[i] - cumulative_[i - 1];
  const double fraction = span > 0 ? (u - cumulative_[i - 1]) / span : 0;
  // Interpolates linearly within the interval. In the table 0, 1/3, 1 over deviations 0, 1, 3, a u
  // of 0.5 lies a quarter into the second interval and gives 1.5.
  return deviations_[i - 1] + fraction * (deviations_[i] - deviations_[i - 1]);
}
