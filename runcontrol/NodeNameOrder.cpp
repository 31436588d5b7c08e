// Node name order of the open-node listing.
#include "runcontrol/NodeNameOrder.h"

#include <algorithm>

#include "platform/support/YString.h"

// The dot counts are compared before any letter, so "x9" comes before "a.b"; at equal counts the
// caseless result is reduced to its sign.
int compareNodeNames(std::string_view a, std::string_view b) {
  const auto dotsA = std::count(a.begin(), a.end(), '.');
  const auto dotsB = std::count(b.begin(), b.end(), '.');
  if (dotsA != dotsB)
    return dotsA < dotsB ? -1 : 1;
  const int order = sp_CompareNoCase(a, b);
  return order < 0 ? -1 : order == 0 ? 0 : 1;
}
