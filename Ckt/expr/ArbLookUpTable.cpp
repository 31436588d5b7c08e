// Construction of lookup-table objects; ids come from one atomic counter so
// that tables parsed on different threads never share a number.
#include "Ckt/expr/ArbLookUpTable.h"

#include <atomic>
#include <cassert>

namespace {
std::atomic<std::uint32_t> nextTableId{0};
}

LookupTableObject::LookupTableObject(int pointCount)
    : id(nextTableId.fetch_add(1, std::memory_order_relaxed)), points(static_cast<std::size_t>(pointCount)),
      order(static_cast<std::size_t>(pointCount)) {
  assert(pointCount >= 0);
}

ArbLookUpTable::ArbLookUpTable(int pointCount) : LookupTableObject(pointCount) {
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i].index = static_cast<std::int32_t>(i);
}
