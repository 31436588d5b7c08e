// The simplex search as a state machine: each value that arrives moves it on
// (reflection, expansion, contraction or shrink) to the next point it needs.
#include "platform/support/NelderMeadContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Minimises a function of n parameters without calling it: the caller takes a point from
// getNextTrial, evaluates it, stores the result in trialValue and calls again. phase_ records
// which question that value answers. Once the n+1 vertices have values, each iteration sorts them,
// reflects the worst through the centroid of the others and then accepts, expands, contracts or
// shrinks. points_ and values_ run in parallel, best first and worst at index n after sorting.
// After convergence only best_ is handed out.
constexpr double kReflection = 1.0;
constexpr double kExpansion = 2.0;
constexpr double kContraction = 0.5;
constexpr double kShrink = 0.5;
// The points have converged when they agree to this fraction of the
// tolerance; the values alone do not end the search, since two points on
// either side of a minimum may have equal values far from it.
constexpr double kPointFraction = 1e-3;

// a + factor * (b - a), element by element.
std::vector<double> along(const std::vector<double>& a, const std::vector<double>& b, double factor) {
  // With a = 2 and b = 6, factor 0.5 gives the midpoint 4, 2 goes past b to 10, and -1 mirrors b
  // to -2.
  std::vector<double> result(a.size());
  for (std::size_t j = 0; j < a.size(); ++j)
    result[j] = a[j] + factor * (b[j] - a[j]);
  return result;
}

} // namespace

NelderMeadContext::NelderMeadContext(int parameterCount, double tolerance, const double* startValues,
                                     const double* secondValues)
    : parameterCount(std::max(parameterCount, 0)), trialValue(std::numeric_limits<double>::quiet_NaN()),
      trialLimit(std::max(200, 200 * parameterCount)), n_(std::max(parameterCount, 0)), tolerance_(tolerance),
      points_(static_cast<std::size_t>(n_) + 1), values_(static_cast<std::size_t>(n_) + 1, 0.0),
      trial_(static_cast<std::size_t>(n_) + 1, 0.0) {
  const std::vector<double> start(startValues, startValues + n_);
  // Vertex i differs from the start in parameter i-1 alone: start (1,2) with second values (3,5)
  // gives (1,2), (3,2), (1,5). Equal start and second values would leave the simplex flat in that
  // direction.
  for (int i = 0; i <= n_; ++i) {
    points_[static_cast<std::size_t>(i)] = start;
    if (i > 0)
      points_[static_cast<std::size_t>(i)][static_cast<std::size_t>(i - 1)] = secondValues[i - 1];
  }
  best_ = start;
  // Without parameters there is nothing to search.
  converged = n_ == 0;
}

double* NelderMeadContext::getNextTrial() {
  ++trials_;
  if (converged) {
    setTrial(best_);
    return trial_.data();
  }
  if (phase_ == Phase::Start) {
    phase_ = Phase::Vertices;
    vertex_ = 0;
    // A value set before the first call is taken as that of the start point, which saves a trial;
    // the constructor's NaN means none was given.
    if (!std::isnan(trialValue)) {
      values_[0] = trialValue;
      vertex_ = 1;
    }
    pending_ = points_[static_cast<std::size_t>(vertex_)];
  } else {
    // trialValue is credited to pending_, the point handed out last, so the caller must update it
    // before every further call.
    valueArrived(trialValue);
  }
  setTrial(converged ? best_ : pending_);
  return trial_.data();
}

// Changes only when an iteration begins, so until all vertices have values it is still the start
// point.
double* NelderMeadContext::getBestValues() { return best_.data(); }

void NelderMeadContext::valueArrived(double value) {
  // A value that is not a number ranks after every other.
  if (std::isnan(value))
    value = std::numeric_limits<double>::infinity();
  const auto worst = static_cast<std::size_t>(n_);
  switch (phase_) {
  case Phase::Start:
    break;
  case Phase::Vertices:
  case Phase::Shrink:
    // Both phases value the vertices in turn; a shrink starts at vertex 1 because the best point
    // keeps its place and value.
    values_[static_cast<std::size_t>(vertex_)] = value;
    if (++vertex_ <= n_)
      pending_ = points_[static_cast<std::size_t>(vertex_)];
    else
      beginIteration();
    break;
  case Phase::Reflect:
    reflected_ = pending_;
    reflectedValue_ = value;
    // With sorted values 1, 2, 5, a reflected value of 0.5 leads to expansion, 1.5 is accepted, 3
    // contracts towards the reflected point and 6 towards the worst one.
    if (value < values_[0]) {
      phase_ = Phase::Expand;
      pending_ = along(centroid_, reflected_, kExpansion);
    } else if (value < values_[worst - 1]) {
      acceptPoint(reflected_, value);
    } else {
      insideContraction_ = value >= values_[worst];
      pending_ = along(centroid_, insideContraction_ ? points_[worst] : reflected_, kContraction);
      phase_ = Phase::Contract;
    }
    break;
  case Phase::Expand:
    // The expanded point must beat the reflected one, not just the old best, to be taken.
    if (value < reflectedValue_)
      acceptPoint(pending_, value);
    else
      acceptPoint(reflected_, reflectedValue_);
    break;
  case Phase::Contract:
    // Towards the worst point the gain must be strict; an equal value leads to a shrink instead of
    // an iteration that changes nothing in the values.
    if (insideContraction_ ? value < values_[worst] : value <= reflectedValue_)
      acceptPoint(pending_, value);
    else
      startShrink();
    break;
  }
}

void NelderMeadContext::acceptPoint(const std::vector<double>& point, double value) {
  const auto worst = static_cast<std::size_t>(n_);
  // point may refer to pending_, which beginIteration overwrites, so it is copied into the simplex
  // first.
  points_[worst] = point;
  values_[worst] = value;
  beginIteration();
}

void NelderMeadContext::startShrink() {
  // Halves each vertex's distance to the best point. The old values no longer fit the moved points
  // until the Shrink phase has replaced them.
  for (std::size_t i = 1; i < points_.size(); ++i)
    points_[i] = along(points_[0], points_[i], kShrink);
  phase_ = Phase::Shrink;
  vertex_ = 1;
  pending_ = points_[1];
}

void NelderMeadContext::orderSimplex() {
  std::vector<std::size_t> order(points_.size());
  std::iota(order.begin(), order.end(), 0);
  // Equal values keep their order (std::sort with the index as tie-break:
  // no temporary buffer, unlike std::stable_sort).
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // This is a valid ordering only without NaN, which valueArrived has turned into infinity.
    return values_[a] < values_[b] || (!(values_[b] < values_[a]) && a < b);
  });
  std::vector<std::vector<double>> points;
  std::vector<double> values;
  for (std::size_t k : order) {
    points.push_back(points_[k]);
    values.push_back(values_[k]);
  }
  points_.swap(points);
  values_.swap(values);
}

bool NelderMeadContext::hasConverged() const {
  const double best = values_.front();
  const double worst = values_.back();
  // With tolerance 1e-3, values 10 and 10.01 pass (limit about 0.010005) and 10 and 10.02 do not.
  // The negated form also refuses two infinite values, whose difference is NaN.
  if (!(worst - best <= tolerance_ * 0.5 * (std::fabs(best) + std::fabs(worst))))
    return false;
  for (std::size_t i = 1; i < points_.size(); ++i)
    for (std::size_t j = 0; j < points_[0].size(); ++j)
      if (std::fabs(points_[i][j] - points_[0][j]) >
          tolerance_ * kPointFraction * std::fabs(points_[0][j]) + std::numeric_limits<double>::min())
        return false;
  return true;
}

void NelderMeadContext::beginIteration() {
  // Sorting comes first: best_, the convergence test and the centroid all rely on the order.
  orderSimplex();
  best_ = points_[0];
  if (hasConverged()) {
    converged = true;
    return;
  }
  centroid_.assign(static_cast<std::size_t>(n_), 0.0);
  // Stops before index n, so the worst vertex does not pull on the centroid it is reflected
  // through.
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j)
      centroid_[static_cast<std::size_t>(j)] += points_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] / n_;
  pending_ = along(centroid_, points_[static_cast<std::size_t>(n_)], -kReflection);
  phase_ = Phase::Reflect;
}

void NelderMeadContext::setTrial(const std::vector<double>& point) {
  // Parameters sit at indexes 1 to n of a trial, with 0 in front, whereas getBestValues counts
  // from index 0.
  trial_[0] = 0.0;
  std::copy(point.begin(), point.end(), trial_.begin() + 1);
}
