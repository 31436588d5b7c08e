// Netlist token rules.
#include "reader/line/NetlistTokens.h"

#include <array>
#include <cctype>

#include "platform/support/Tokenizer.h"

namespace {

// One entry per character: 1 for a delimiter, 2 for a group opener of
// kDeviceGroupPairs; the end of the text is neither.
constexpr std::array<unsigned char, 256> kCharClass = [] {
  std::array<unsigned char, 256> table{};
  for (const char* p = kNetlistDelimiters; *p; ++p)
    table[static_cast<unsigned char>(*p)] = 1;
  for (const char* p = kDeviceGroupPairs; p[0] && p[1]; p += 2)
    table[static_cast<unsigned char>(*p)] = 2;
  return table;
}();

unsigned char classOf(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

char closingOf(char open) {
  switch (open) {
  case '<':
    return '>';
  case '{':
    return '}';
  default:
    return open; // quotes close with themselves
  }
}

// Moves past a group that opens at *p: groups of two different characters
// nest, quotes end at the next quote; an unclosed group runs to the end.
const char* skipGroup(const char* p) {
  const char open = *p;
  const char close = closingOf(open);
  int depth = 1;
  for (++p; *p && depth > 0; ++p) {
    if (*p == close)
      --depth;
    else if (*p == open && open != close)
      ++depth;
  }
  return p;
}

// The next token after any delimiters; with skipGroups a bracketed group
// inside the token is taken whole, delimiters and all.
std::string_view scanToken(const char*& cursor, bool skipGroups) {
  if (!cursor)
    return {};
  const char* p = cursor;
  while (classOf(*p) == 1)
    ++p;
  const char* start = p;
  while (*p && classOf(*p) != 1)
    p = skipGroups && classOf(*p) == 2 ? skipGroup(p) : p + 1;
  cursor = p;
  return {start, static_cast<std::size_t>(p - start)};
}

} // namespace

std::vector<YString> splitNetlistTokens(const YString& text) {
  return sp_SplitTokens(text.c_str(), kNetlistDelimiters, kNetlistQuotePairs);
}

std::string_view nextNetlistToken(const char*& cursor) { return scanToken(cursor, false); }

std::string_view nextDeviceGroupToken(const char*& cursor) { return scanToken(cursor, true); }

const YString& tokenAt(const std::vector<YString>& tokens, std::size_t index) {
  static const YString empty;
  return index < tokens.size() ? tokens[index] : empty;
}

bool startsLikeNumber(const YString& text) {
  if (text.isEmpty())
    return false;
  const char c = text[0];
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}
