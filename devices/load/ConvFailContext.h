// Where convergence failures are being recorded: which value set receives
// them and the present step of GMIN or source stepping. The solution engine
// keeps it up to date; the failure records read it.
#pragma once

#include <cstdint>

#include "kernel/CktLocalData.h"

class Circuit;

class ConvFailContext : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "ConvFailContext";
  explicit ConvFailContext(Circuit*) {}

  bool secondSet = false;        // failures go into ConvFailRecord::secondSet
  std::int32_t steppingStep = 0; // step number during GMIN or source stepping
};

// The circuit's context (created on first request).
ConvFailContext* CKTconvFailContext(Circuit* circuit);
