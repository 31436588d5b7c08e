// Alias vectors are sums of signed terms over the group's vectors:
// ":name" or "Vec(':name')" (for names with operator characters), each
// optionally negated with a leading '-', joined by '+'.
#pragma once

#include <string_view>
#include <vector>

#include "platform/kelvar/YString.h"

struct AliasTerm {
  YString name;
  bool negated = false;
};

// The terms of an alias expression; false when the text is not of that form.
bool vec_ParseAliasExpression(std::string_view expression, std::vector<AliasTerm>& terms);
