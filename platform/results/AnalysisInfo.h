// What a result group records about the analysis that wrote it: its x range,
// the names of the analysis and of its reference vector, and how its steps
// were made.
#pragma once

#include "platform/support/YString.h"

struct AnalysisInfo {
  double xStart = 0.0;
  double xStop = 0.0;
  bool logScale = false;
  bool hasTargetGroup = false;
  bool isComplex = false;
  YString analysisName;
  YString referenceName;
  YString multiStepKind; // "Statistical", "Stepped" or "None"
  YString stepMode;
};
