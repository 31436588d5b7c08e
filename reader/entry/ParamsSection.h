// Where the name of the model or subcircuit stands in a device or X line:
// before the first "params:", "pinnames:", ":", "vars:" or "param:" word.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/support/YString.h"

struct ParamsSection {
  std::size_t count = 0;    // tokens of the line
  std::size_t position = 0; // the token before the first such word (from token 1), else the last token; 0 for fewer than two tokens
};

ParamsSection findParamsSection(const std::vector<YString>& tokens);
