// The record of one truncation pass: the divided-difference coefficients
// shared by its routines and the worst charge state found so far.
#pragma once

#include <cstdint>

#include "kernel/Precision.h"

struct TruncData {
  static constexpr int kMaxCoeffs = 8; // order 6 needs n + 2 points

  bool coeffsReady = false;
  bool coeffsReadyExt = false;
  bool coeffsReadyQuad = false;
  double coeffs[kMaxCoeffs]{};
  alignas(16) Real80 coeffsExt[kMaxCoeffs]{};
  Quad coeffsQuad[kMaxCoeffs]{};
  const char* worstName = nullptr;
  std::int32_t worstState = -1;
  double worstError = 0.0;
  double worstTol = 1.0;
  double limitedStep = 1e30;
  double limitThreshold = 1e30;
  double worstRoundoff = 0.0;
};
