// The voltage-controlled current source's instance record and descriptor.
#pragma once

#include <cstdint>

#include "kernel/device/SPICEdev.h"

struct VccsInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::int32_t controlPosNode;
  std::int32_t controlNegNode;
  std::int32_t gainHandle;
  std::int32_t goutHandle;
  double gain;
  double m;
  double gout;
  double effectiveGain;
  double effectiveGout;
  std::uint8_t givenFlags; // 1 gain given, 2 m given, 4 gout given
  std::uint8_t setUp;
};

inline VccsInstance& vccs(DEVinstance* instance) { return *reinterpret_cast<VccsInstance*>(instance); }

struct VccsDescriptor : SPICEdev {
  VccsDescriptor();
};
extern VccsDescriptor VCCS_dev;
