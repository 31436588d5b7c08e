// The fields that every built-in device's descriptor fills alike (names,
// terminals, parameter table, record sizes, terminal descriptions), and the
// small operations that several devices answer alike.
#pragma once

#include <cstddef>

#include "kernel/device/SPICEdev.h"

struct DeviceBasics {
  const char* name;
  const char* description;
  int terms;
  const char* const* termNames;
  std::size_t numInstanceParms;
  const IFparamInfo* instanceParms;
  std::size_t instSize;
  std::size_t numTermInfo;
  const IFterminalInfo* termInfo;
};

// A device without model parameters: its model record is the generic header.
inline void describeDevice(SPICEdev& d, const DeviceBasics& b) {
  d.name = b.name;
  d.description = b.description;
  d.terms = b.terms;
  d.termNames = b.termNames;
  d.numInstanceParms = static_cast<int>(b.numInstanceParms);
  d.instanceParms = b.instanceParms;
  d.instSize = static_cast<int>(b.instSize);
  d.modelSize = sizeof(DEVmodel);
  d.numTermInfo = static_cast<int>(b.numTermInfo);
  d.termInfo = b.termInfo;
}

// An AC load with nothing to do (the batched entries stamp themselves).
inline int noAcLoad(DEVmodel*, Circuit*) { return 0; }
