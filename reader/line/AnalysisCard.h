// One line of netlist text with its origin, or the text of one analysis to
// run with the file it came from.
#pragma once

#include <cstdint>

#include "platform/kelvar/YString.h"

struct AnalysisCard {
  AnalysisCard() = default;
  explicit AnalysisCard(const YString& cardText) : text(cardText) {}

  YString text;
  YString fileName;
  YString fullPath;
  std::int32_t lineNumber = 0;
};
