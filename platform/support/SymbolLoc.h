// Where a definition or a section lies in a library file.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

struct SymbolLoc {
  YString path;
  YString name;
  YString qualifier;
  std::int64_t startOffset = 0; // first byte of the text
  std::int64_t endOffset = 0;   // first byte after the text
  std::int32_t lineNumber = 0;  // lines of the file before the text
  bool flag1 = false;
  bool flag2 = false;
};
