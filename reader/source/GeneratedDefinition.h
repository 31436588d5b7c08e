// Netlist text made while a line was rewritten (a model definition and the
// instances that do the line's work), read by the deck right after the line.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/support/YString.h"

struct GeneratedDefinition {
  std::vector<YString> lines; // in reading order
  YString lineText;           // the rewritten line's text when the definition was made
  std::int32_t lineNumber = 0;
  YString fullPath;
};
