// Statistical analyses for the engine tests, which run statistical steps
// without them: pass services installed while a scope lives (by default ones
// that do nothing), withdrawn when it ends.
#pragma once

#include "kernel/expr/StatisticalServices.h"

namespace engine_test {

inline StatisticalPassServices idleStatisticalServices() {
  StatisticalPassServices s;
  s.CKTapplyInstanceTolerances = [](Circuit*) { return true; };
  s.CKTsplitStatisticalModels = [](Circuit*, bool*) {};
  s.resetToNominal = [](Circuit*) {};
  s.setVariables = [](Circuit*, RandomKeyTable&) {};
  s.CKTrandomVarName = [](Circuit*, int) { return YString("Dummy:allRevised"); };
  s.setWorstCaseStep = [](Circuit*, int, const YString&) {};
  s.applySensitivityStep = [](Circuit*, int) {};
  return s;
}

class StatisticalServicesScope {
public:
  explicit StatisticalServicesScope(const StatisticalPassServices& services = idleStatisticalServices()) {
    installStatisticalPassServices(services);
  }
  ~StatisticalServicesScope() { installStatisticalPassServices(StatisticalPassServices{}); }
  StatisticalServicesScope(const StatisticalServicesScope&) = delete;
  StatisticalServicesScope& operator=(const StatisticalServicesScope&) = delete;
};

} // namespace engine_test
