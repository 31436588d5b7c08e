// A merit function: a named scalar measure of a circuit's response, an
// expression over result vectors, with its value at each step of the last
// run that evaluated it.
#pragma once

#include <cstdint>

#include "platform/support/YRef.h"
#include "platform/support/YString.h"
#include "platform/support/YVector.h"

// The value of a merit function at one step, with the step's case number.
struct MeritResult {
  double value = 0.0;
  std::int32_t caseNumber = 0;
};

struct MeritFunctionDef {
  YString name;       // the sensitivity identifier of the runs it belongs to
  YString expression; // over result vectors
  YRef<YVector<MeritResult>> results; // in the order of the result group's steps; null before any
};
