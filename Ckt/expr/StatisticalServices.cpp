// The installed statistical operations of the expression functions.
#include "Ckt/expr/StatisticalServices.h"

#include <atomic>

namespace {
// Keeps one process-wide copy of the operations and hands out its address only once the flag is
// set; the release store pairs with the acquire load, so a reader seeing the flag sees the first
// copy complete.
StatisticalOperations installed;
std::atomic<bool> isInstalled{false};
} // namespace

void installStatisticalOperations(const StatisticalOperations& operations) {
  installed = operations;
  isInstalled.store(true, std::memory_order_release);
}

const StatisticalOperations* CKTstatisticalOperations() {
  return isInstalled.load(std::memory_order_acquire) ? &installed : nullptr;
}
