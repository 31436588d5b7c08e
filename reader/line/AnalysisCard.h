// One line of netlist text with its origin, or the text of one analysis to
// run with the file it came from.
#pragma once

#include <cstdint>

#include "reader/line/SharedText.h"
#include "platform/support/YString.h"

struct AnalysisCard {
  AnalysisCard() = default;
  explicit AnalysisCard(const YString& cardText) : text(cardText) {}

  YString text;
  SharedText fileName; // shared by every line of the file
  SharedText fullPath;
  std::int32_t lineNumber = 0;
};
