// Ranking of matched candidates and the quota cut of the kept vectors.
#include <algorithm>
#include <tuple>
#include <vector>

#include "reader/keep/KeepList.h"

namespace {

// True when `a` ranks before `b`: set flags first, then smaller depth, then name.
bool ranksBefore(const KeepMatch& a, const KeepMatch& b) {
  const auto flags = [](const KeepMatch& m) {
    return std::make_tuple(!m.exactName, !m.wildcard, !m.parentTail, !m.ancestorTail, !m.parentMarked,
                           !m.outsideLibrary);
  };
  const auto kinds = [](const KeepMatch& m) {
    return std::make_tuple(!m.digital, !m.plainVoltage, !m.plainCurrent, !m.aci, !m.internal);
  };
  if (flags(a) != flags(b))
    return flags(a) < flags(b);
  if (a.depth != b.depth)
    return a.depth < b.depth;
  if (kinds(a) != kinds(b))
    return kinds(a) < kinds(b);
  return sp_CompareNoCase(a.candidate->name.view(), b.candidate->name.view()) < 0;
}

} // namespace

void selectKeptVectors(const KeepList& keeps, double quotaFactor, const std::vector<KeepObject*>& candidates) {
  const double factor = std::clamp(quotaFactor, 0.0, 1.0);
  std::vector<KeepMatch> matched;
  for (KeepObject* candidate : candidates) {
    KeepMatch m;
    m.candidate = candidate;
    if (!keeps.match(m))
      continue;
    // With a full quota every match is kept: no ranking, nothing held.
    if (factor >= 1.0)
      candidate->markNeeded();
    else
      matched.push_back(m);
  }
  std::stable_sort(matched.begin(), matched.end(), ranksBefore);
  const auto quota = static_cast<std::size_t>(static_cast<double>(matched.size()) * factor);
  for (std::size_t i = 0; i < matched.size(); ++i)
    if (i < quota || matched[i].exactName)
      matched[i].candidate->markNeeded();
}
