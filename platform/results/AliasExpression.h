// Alias vectors are sums of signed terms over the group's vectors:
// ":name" or "Vec(':name')" (for names with operator characters), each
// optionally negated with a leading '-', joined by '+'.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/support/YString.h"

struct AliasTerm {
  YString name;
  bool negated = false;
};

// The terms of an alias expression; false when the text is not of that form.
bool vec_ParseAliasExpression(std::string_view expression, std::vector<AliasTerm>& terms);

// Per byte: whether it is a character that cannot stand in a plain ":name"
// reference (names are checked a byte at a time, millions in a large circuit).
inline constexpr std::array<bool, 256> kAliasOperatorByte = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\"&+-*/^<>' @{}[]%!()\t"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Whether a name must stand quoted, as Vec(':name'), in an alias expression.
inline bool vec_AliasNameNeedsQuoting(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return kAliasOperatorByte[static_cast<unsigned char>(c)];
  });
}
