// The current-controlled voltage source's instance record and descriptor.
#pragma once

#include <cstdint>

#include "kernel/device/SPICEdev.h"

struct CcvsInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  const char* controlName;
  std::int32_t branch;        // own branch equation; 0 until created
  std::int32_t controlBranch; // branch equation of the controlling source
  std::int32_t gainHandle;
  std::int32_t kclHandle;
  std::int32_t branchRowHandle;
  double gain;
  std::uint8_t givenFlags; // 1 gain given
  std::uint8_t setUp;
};

inline CcvsInstance& ccvs(DEVinstance* instance) { return *reinterpret_cast<CcvsInstance*>(instance); }

struct CcvsDescriptor : SPICEdev {
  CcvsDescriptor();
};
extern CcvsDescriptor CCVS_dev;
