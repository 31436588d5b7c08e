// The simple capacitor "CAP2": a linear capacitance with temperature
// coefficients that lives wholly in the circuit's batched capacitor list.
#pragma once

#include <cstdint>

#include "kernel/device/SPICEdev.h"

// Given-flag bytes, one per distinct settable row.
enum CapSimpleGiven : int {
  cap2GivenOff,
  cap2GivenCapacitance,
  cap2GivenDtemp,
  cap2GivenM,
  cap2GivenTc1,
  cap2GivenTc2,
  cap2GivenTemp,
  cap2GivenTc,
  cap2GivenCount
};

struct CapSimpleinstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  std::uint8_t off;
  double capacitance;
  double dtemp;
  double m;
  double tc1;
  double tc2;
  double temp; // degrees Celsius, used only when given
  std::uint8_t given[cap2GivenCount];
  double capTemp; // temperature-adjusted capacitance
  std::int32_t batchHandle;
  double currentP[2]; // the last "IP" answer (real, imaginary)
  double currentN[2]; // the last "IN" answer
};

inline CapSimpleinstance& capSimpleInstance(DEVinstance* instance) {
  return *reinterpret_cast<CapSimpleinstance*>(instance);
}

extern SPICEdev CapSimple_dev;
