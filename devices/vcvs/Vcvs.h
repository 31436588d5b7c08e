// The voltage-controlled voltage source's instance record and descriptor.
#pragma once

#include <cstdint>

#include "kernel/device/SPICEdev.h"

struct VcvsInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t controlPosNode;
  std::int32_t controlNegNode;
  std::int32_t branch; // own branch equation; 0 until created
  double gain;
  const char* controlName; // the "control" instance, interned
  std::int32_t gainHandle;
  std::int32_t kclHandle;
  std::int32_t branchRowHandle;
  std::uint8_t givenFlags; // 1 gain given, 2 "control" given
  std::uint8_t setUp;      // the batched entries are registered
};

inline VcvsInstance& vcvs(DEVinstance* instance) { return *reinterpret_cast<VcvsInstance*>(instance); }

struct VcvsDescriptor : SPICEdev {
  VcvsDescriptor();
};
extern VcvsDescriptor VCVS_dev;
