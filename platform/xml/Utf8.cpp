// UTF-8 sequences of the XML module.
#include "platform/xml/Utf8.h"

// Checks and produces UTF-8 one sequence at a time, holding no state between calls. Decoding
// reports failure as length 0, and the repair loop relies on that to choose between copying a
// sequence and substituting for it.
Utf8Char decodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length;
  char32_t code, least;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  // Must precede the loop, which indexes up to length - 1 without looking at the size again.
  if (text.size() < length)
    return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80)
      return {0, 0};
    code = code << 6 | (next & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: C0 AF decodes to 0x2F, below the least
  // value 0x80 for two bytes.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {0, 0};
  return {code, length};
}

// The code is not checked here, so callers pass a valid character; 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = decodeUtf8(text);
    if (c.length == 0) {
      appendUtf8(out, 0xFFFD);
      // Skipping just one byte keeps whatever valid text follows: E2 82 41 yields two U+FFFD, then
      // 'A'.
      text.remove_prefix(1);
    } else {
      out.append(text.data(), c.length);
      text.remove_prefix(c.length);
    }
  }
  return out;
}
