// The settings a KLU solver is created with; the circuit setup fills them
// from the "sp..." options.
#pragma once

#include <cstdint>

struct KluSolverOptions {
  int32_t ordering = 0; // 0 AMD, 1 COLAMD
  int32_t scale = 2;    // row scaling mode (see the factorization's scaling table)
  bool btf = true;
  int32_t mnaPreorder = 1; // 0 off, 1 on, 2 try both
  bool useDcMatrix = false;
  bool complex = false;
  double minRGrowth = 1e-9;
  int32_t testGrowthInterval = 10;
  int32_t testGrowthIntervalDc = 0;
};
