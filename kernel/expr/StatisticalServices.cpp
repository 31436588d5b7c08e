// The installed statistical operations and parameter-pass services.
#include "kernel/expr/StatisticalServices.h"

#include <atomic>

namespace {
StatisticalOperations installed;
// Set with release order after the record is filled and read with acquire order, so a thread that
// sees true also sees the complete copy.
std::atomic<bool> isInstalled{false};

StatisticalPassServices installedPassServices;
std::atomic<bool> arePassServicesInstalled{false};

bool isComplete(const StatisticalPassServices& s) {
  return s.CKTapplyInstanceTolerances && s.CKTsplitStatisticalModels && s.resetToNominal && s.setVariables &&
         s.CKTrandomVarName && s.setWorstCaseStep && s.applySensitivityStep;
}
} // namespace

void installStatisticalOperations(const StatisticalOperations& operations) {
  // Published without a completeness test, so an operation left null stays null in the record that
  // callers receive.
  installed = operations;
  isInstalled.store(true, std::memory_order_release);
}

const StatisticalOperations* CKTstatisticalOperations() {
  return isInstalled.load(std::memory_order_acquire) ? &installed : nullptr;
}

void installStatisticalPassServices(const StatisticalPassServices& services) {
  // Withdrawn before the copy, so a caller asking meanwhile gets null. An incomplete record leaves
  // the flag false afterwards.
  arePassServicesInstalled.store(false, std::memory_order_release);
  installedPassServices = services;
  arePassServicesInstalled.store(isComplete(services), std::memory_order_release);
}

const StatisticalPassServices* CKTstatisticalPassServices() {
  return arePassServicesInstalled.load(std::memory_order_acquire) ? &installedPassServices : nullptr;
}
