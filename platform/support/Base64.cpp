// Base64 of the eight bytes of a double.
#include "platform/support/Base64.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The zero byte is ruled out first, because strchr would find the alphabet's terminator and give
// 64.
int digitOf(char c) {
  const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

} // namespace

YString sp_EncodeBase64Double(double value) {
  // The ninth byte stays zero and fills out the third group of three.
  unsigned char bytes[9] = {};
  std::memcpy(bytes, &value, 8);
  std::string text;
  for (int k = 0; k < 9; k += 3) {
    const std::uint32_t group = (bytes[k] << 16) | (bytes[k + 1] << 8) | bytes[k + 2];
    // Takes the 24 bits six at a time from the top: a last group of F0 3F 00 gives the digits 60,
    // 3, 60, 0, that is "8D8A", whose final "A" then becomes "=".
    for (int shift = 18; shift >= 0; shift -= 6)
      text += kAlphabet[(group >> shift) & 63];
  }
  text.back() = '='; // eight bytes: the last group holds two
  return YString(std::move(text));
}

bool sp_DecodeBase64Double(std::string_view text, double* value) {
  if (text.size() != 12 || text[11] != '=')
    return false;
  unsigned char bytes[9] = {};
  for (int k = 0; k < 3; ++k) {
    std::uint32_t group = 0;
    for (int d = 0; d < 4; ++d) {
      // The last place is the "=" checked above and counts as six zero bits.
      const int digit = k == 2 && d == 3 ? 0 : digitOf(text[static_cast<std::size_t>(4 * k + d)]);
      if (digit < 0)
        return false;
      group = (group << 6) | static_cast<std::uint32_t>(digit);
    }
    bytes[3 * k] = static_cast<unsigned char>(group >> 16);
    bytes[3 * k + 1] = static_cast<unsigned char>(group >> 8);
    bytes[3 * k + 2] = static_cast<unsigned char>(group);
  }
  // Copied only after every digit has passed, which is what leaves the caller's value alone on
  // failure.
  std::memcpy(value, bytes, 8);
  return true;
}
