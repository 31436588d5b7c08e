// UTF-8 sequences of the XML module: decoding one character, writing one,
// and making any text valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Utf8Char {
  char32_t code;
  std::size_t length; // 0 when the bytes are no valid UTF-8 sequence
};

// The character whose sequence starts at `text` (which is not empty):
// overlong forms, surrogates and values past U+10FFFF are not valid.
Utf8Char decodeUtf8(std::string_view text);

void appendUtf8(std::string& out, char32_t code);

// The text with every malformed sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);
