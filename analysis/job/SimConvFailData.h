// The simulated convergence failure of the tests: the sweep point it strikes
// and the number of time points attempted there.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"

class SimConvFailData : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "SimConvFailData";
  explicit SimConvFailData(Circuit*) {}

  std::int32_t targetPoint = 0;
  std::int32_t attemptCount = 0;
};
