// Lookup tables: filling from call arguments, the stable order by abscissa,
// the slope cache, and the lookup with its segment search, its iteration
// rule for an argument that leaves the table, interpolation and upper clamp.
#include "kernel/expr/ArbLookUpTable.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <type_traits>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/ImplForms.h"

namespace {

std::atomic<std::uint32_t> nextTableId{0};

constexpr double ZeroWidthSlope = 1e12;
// The upper clamp holds an extrapolated value within a million times the
// table's span above its last point.
constexpr double ClampSpan = 1e6;

int iterationAlgorithm(const EvalContext& context) {
  return context.circuit && context.circuit->optionBlock ? context.circuit->optionBlock->tableIterationAlg : 0;
}

void countNonConvergence(const EvalContext& context) {
  if (context.circuit)
    std::atomic_ref<std::int32_t>(context.circuit->nonConvergedCount).fetch_add(1, std::memory_order_relaxed);
}

} // namespace

LookupTableObject::LookupTableObject(int pointCount)
    : id(nextTableId.fetch_add(1, std::memory_order_relaxed)), points(static_cast<std::size_t>(pointCount)),
      order(static_cast<std::size_t>(pointCount)) {
  assert(pointCount >= 0);
}

void LookupTableObject::fillPoints(const INPparseNode* argumentList) {
  xConstant = true;
  yConstant = true;
  std::vector<const INPparseNode*> arguments; // from the last to the first point argument
  const INPparseNode* link = argumentList;
  while (link && link->kind == ArgumentList && link->left) {
    arguments.push_back(link->right);
    link = link->left;
  }
  const std::size_t limit = 2 * points.size();
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::size_t i = arguments.size() - 1 - k; // point argument number
    if (i >= limit)
      continue;
    const INPparseNode* argument = arguments[k];
    ArbLookUpTableValues& point = points[i / 2];
    const bool constant = argument && argument->isConstant();
    if (i % 2 == 0) {
      point.index = static_cast<std::int32_t>(i / 2);
      if (constant)
        point.x = argument->value;
      xConstant = xConstant && constant;
    } else {
      if (constant)
        point.y = argument->value;
      yConstant = yConstant && constant;
    }
  }
}

ArbLookUpTable::ArbLookUpTable(int pointCount) : LookupTableObject(pointCount) {
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i].index = static_cast<std::int32_t>(i);
}

void ArbLookUpTable::loadArguments(const INPparseNode* argumentList) {
  fillPoints(argumentList);
  slopesValid_ = false;
  if (!xConstant)
    return;
  // Stable: points of equal abscissa keep the order in which they were written.
  std::stable_sort(points.begin(), points.end(),
                   [](const ArbLookUpTableValues& a, const ArbLookUpTableValues& b) { return a.x < b.x; });
  if (!yConstant)
    for (std::size_t i = 0; i < points.size(); ++i)
      order[static_cast<std::size_t>(points[i].index)] = static_cast<int>(i);
}

template <class T>
void ArbLookUpTable::setPoints(const T* slots, int slotCount) {
  slopesValid_ = false;
  if (xConstant) {
    for (ArbLookUpTableValues& point : points) {
      const int p = point.index;
      if (2 * p + 1 < slotCount) {
        point.x = static_cast<double>(slots[2 * p]);
        point.y = static_cast<double>(slots[2 * p + 1]);
      }
    }
    return;
  }
  for (std::size_t p = 0; p < points.size() && static_cast<int>(2 * p) < slotCount - 1; ++p)
    points[p] = {static_cast<std::int32_t>(p), static_cast<double>(slots[2 * p]), static_cast<double>(slots[2 * p + 1])};
  std::stable_sort(points.begin(), points.end(),
                   [](const ArbLookUpTableValues& a, const ArbLookUpTableValues& b) { return a.x < b.x; });
  for (std::size_t j = 0; j < points.size(); ++j)
    order[static_cast<std::size_t>(points[j].index)] = static_cast<int>(j);
}

int ArbLookUpTable::sortedPosition(int pair) const {
  return pair >= 0 && static_cast<std::size_t>(pair) < order.size() ? order[static_cast<std::size_t>(pair)] : 0;
}

double ArbLookUpTable::slope(int i) {
  const std::size_t n = points.size();
  if (!slopesValid_) {
    // Rebuilt whenever the points changed, in place once it has its size.
    slopes_.resize(n + 1);
    slopes_[0] = 0;
    for (std::size_t k = 1; k < n; ++k) {
      const double dx = points[k].x - points[k - 1].x;
      slopes_[k] = dx == 0 ? ZeroWidthSlope : (points[k].y - points[k - 1].y) / dx;
    }
    slopes_[n] = 0;
    slopesValid_ = true;
  }
  return i >= 0 && static_cast<std::size_t>(i) <= n ? slopes_[static_cast<std::size_t>(i)] : 0;
}

template <class T>
T ArbLookUpTable::lookup(T x, EvalContext& context, std::int32_t derivative, bool extrapolate) {
  clamped = false;
  const int n = static_cast<int>(points.size());
  if (n == 0)
    return 0; // a table without points has no value to give
  if (n == 1)
    return derivative == 0 ? static_cast<T>(points[0].y) : T(0);
  auto xAt = [this](int i) { return static_cast<T>(points[static_cast<std::size_t>(i)].x); };
  auto yAt = [this](int i) { return static_cast<T>(points[static_cast<std::size_t>(i)].y); };

  // Segment of x: 0 below the first point, n above the last, else the
  // segment to whose right end x is nearest from below.
  int d;
  if (x <= xAt(0)) {
    d = 0;
  } else if (x >= xAt(n - 1)) {
    d = n;
  } else if (n == 2) {
    d = 1;
  } else {
    int lo = 0;
    int hi = n - 1;
    while (hi > lo + 1) {
      const int mid = (lo + hi) / 2;
      (xAt(mid) <= x ? lo : hi) = mid;
    }
    d = hi;
  }

  // The segment used: an argument that has just left the table may take
  // the end segment once, as the option "tableIterationAlg" says.
  const int algorithm = iterationAlgorithm(context);
  const int previous = lastSegment;
  bool forcedUp = false;
  int g = d;
  if (d == 0 && previous != 0 && previous != -1) {
    if (algorithm == 1 || (algorithm == 2 && n > 2 && std::abs(slope(1)) > std::abs(slope(2)))) {
      g = 1;
      countNonConvergence(context);
    } else if (algorithm == 2 && n > 2) {
      g = segment;
    }
  } else if (d == n && previous != -1 && previous != n) {
    if (algorithm == 1 || algorithm == 3) {
      g = n - 1;
      forcedUp = true;
      countNonConvergence(context);
    } else if (algorithm == 2 && n > 2) {
      if (std::abs(slope(n - 1)) > std::abs(slope(n - 2))) {
        g = n - 1;
        countNonConvergence(context);
      } else {
        g = segment;
      }
    }
  }
  lastSegment = d;
  if (extrapolate && g == 0)
    g = 1;
  else if (extrapolate && g == n)
    g = n - 1;
  segment = g;

  T result = 0;
  if (g == 0) {
    result = derivative == 0 ? yAt(0) : T(0);
  } else if (g == n) {
    result = derivative == 0 ? yAt(n - 1) : T(0);
  } else {
    const T t = xAt(g - 1), u = xAt(g), a = yAt(g - 1), b = yAt(g);
    if (t == u)
      result = derivative == 0 ? (a + b) * widen<T>(0.5) : T(0);
    else if (derivative == 0)
      result = a + (x - t) * (b - a) / (u - t);
    else if (derivative == 1)
      result = (b - a) / (u - t);
    else if (derivative == 2 * g)
      result = (u - x) * (a - b) / ((t - u) * (t - u));
    else if (derivative == 2 * g + 1)
      result = (x - u) / (t - u);
    else if (derivative == 2 * g + 2)
      result = (x - t) * (a - b) / ((u - t) * (u - t));
    else if (derivative == 2 * g + 3)
      result = (x - t) / (u - t);
  }
  if (algorithm == 3 && forcedUp) {
    const T last = yAt(n - 1);
    // The binary128 lookup takes its cap in double, as the 80-bit one in 80-bit.
    const double lastValue = points[static_cast<std::size_t>(n - 1)].y;
    const T cap = std::is_same_v<T, Quad> ? static_cast<T>(lastValue + ClampSpan * (lastValue - points[0].y))
                                          : last + widen<T>(ClampSpan) * (last - yAt(0));
    if (result > cap) {
      clampedSlope = static_cast<double>((cap - last) / (x - xAt(n - 1)));
      clamped = true;
      result = cap;
    }
  }
  return result;
}

template void ArbLookUpTable::setPoints<double>(const double*, int);
template void ArbLookUpTable::setPoints<Real80>(const Real80*, int);
template void ArbLookUpTable::setPoints<Quad>(const Quad*, int);
template double ArbLookUpTable::lookup<double>(double, EvalContext&, std::int32_t, bool);
template Real80 ArbLookUpTable::lookup<Real80>(Real80, EvalContext&, std::int32_t, bool);
template Quad ArbLookUpTable::lookup<Quad>(Quad, EvalContext&, std::int32_t, bool);
