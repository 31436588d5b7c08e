// The current-controlled current source's instance record and descriptor.
#pragma once

#include <cstdint>

#include "kernel/device/SPICEdev.h"

struct CccsInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t controlBranch; // branch equation of the controlling source; 0 while none is found
  const char* controlName;
  double gain;
  double m;
  double gout;
  double effectiveGain;
  double effectiveGout;
  std::int32_t gainHandle;
  std::int32_t goutHandle;
  std::uint8_t givenFlags; // 1 gain given, 2 gout given
  std::uint8_t setUp;
};

inline CccsInstance& cccs(DEVinstance* instance) { return *reinterpret_cast<CccsInstance*>(instance); }

struct CccsDescriptor : SPICEdev {
  CccsDescriptor();
};
extern CccsDescriptor CCCS_dev;
