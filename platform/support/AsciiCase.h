// Case folding of names: ASCII letters only, the same in every locale, so a
// name's identity never depends on the user's environment.
#pragma once

#include <array>

inline constexpr std::array<unsigned char, 256> kAsciiLowerTable = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return table;
}();

// The byte with an ASCII capital letter made small; every other byte unchanged.
inline unsigned char asciiLower(char c) { return kAsciiLowerTable[static_cast<unsigned char>(c)]; }
