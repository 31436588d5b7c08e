// Tokenizers of netlist text.
#include "platform/support/Tokenizer.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Cuts netlist text into tokens in one forward pass, with the caller's cursor as the only state
// between calls. sp_GetToken and sp_SplitTokens go through sp_GetQuotedToken, which looks
// characters up in bit sets, while sp_ScanLine and sp_StrTok search the sets with isOneOf. Groups
// are passed whole by skipGroup, except in sp_StrTok, which handles double quotes itself. The
// terminating null is a member of no set, so skipping delimiters cannot run past the end of the
// text.
bool isOneOf(char c, const char* set) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

// The closing character of a group that `c` opens, or 0.
char closingOf(char c, const char* quotePairs) {
  if (!quotePairs || c == '\0')
    return 0;
  // A last character without a partner is ignored.
  for (const char* p = quotePairs; p[0] && p[1]; p += 2)
    if (p[0] == c)
      return p[1];
  return 0;
}

// Moves past a group that opens at *p; returns the position after its close.
const char* skipGroup(const char* p, const char* quotePairs) {
  const char open = *p;
  const char close = closingOf(open, quotePairs);
  // The depth counts the group just opened: in {a{b}c}d it rises to 2 at the second brace and
  // reaches 0 at the last one, which leaves the position on d.
  int depth = 1;
  ++p;
  while (*p && depth > 0) {
    // The close is tested first, so a quote that opens and closes with the same character ends the
    // group instead of nesting.
    if (*p == close)
      --depth;
    else if (*p == open && open != close)
      ++depth;
    ++p;
  }
  return p;
}

// The characters of a set as bits, so a scan tests each character with one
// lookup instead of a search of the set.
class CharBits {
public:
  // Every character of `set`; with `pairs`, the first of every pair.
  CharBits(const char* set, bool pairs) {
    if (!set)
      return;
    for (const char* p = set; *p && (!pairs || p[1]); p += pairs ? 2 : 1)
      add(*p);
  }
  bool has(char c) const {
    // Where char is signed, a byte above 127 would give a negative index without this cast.
    const auto u = static_cast<unsigned char>(c);
    // The upper two bits choose the word and the lower six the bit: '{' is 123, so word 1, bit 59.
    return (bits_[u >> 6] >> (u & 63)) & 1;
  }

private:
  void add(char c) {
    const auto u = static_cast<unsigned char>(c);
    bits_[u >> 6] |= std::uint64_t{1} << (u & 63);
  }

  std::uint64_t bits_[4] = {0, 0, 0, 0};
};

} // namespace

YString sp_GetQuotedToken(const char*& cursor, const char* delimiters, const char* quotePairs) {
  if (!cursor)
    return YString();
  const CharBits delimiting(delimiters, false);
  const CharBits opening(quotePairs, true);
  const char* p = cursor;
  while (*p && delimiting.has(*p))
    ++p;
  const char* start = p;
  while (*p && !delimiting.has(*p)) {
    if (opening.has(*p))
      p = skipGroup(p, quotePairs);
    else
      ++p;
  }
  cursor = p;
  return YString(std::string_view(start, static_cast<std::size_t>(p - start)));
}

YString sp_GetToken(const char*& cursor, const char* delimiters) { return sp_GetQuotedToken(cursor, delimiters, nullptr); }

std::vector<YString> sp_SplitTokens(const char* text, const char* delimiters, const char* quotePairs) {
  std::vector<YString> tokens;
  const char* cursor = text ? text : "";
  for (;;) {
    YString token = sp_GetQuotedToken(cursor, delimiters, quotePairs);
    // Leading delimiters are skipped, so a token is empty only at the end of the text.
    if (token.isEmpty())
      return tokens;
    tokens.push_back(std::move(token));
  }
}

std::vector<ScannedToken> sp_ScanLine(const char* text, const ScanSpec& spec) {
  std::vector<ScannedToken> tokens;
  const char* p = text ? text : "";
  for (;;) {
    // Starts at 0 for each token: with a space as delimiter and = as separator, "a = b" records 0
    // with a and = with b.
    char separator = 0;
    while (isOneOf(*p, spec.delimiters) || isOneOf(*p, spec.separators)) {
      if (isOneOf(*p, spec.separators))
        separator = *p;
      ++p;
    }
    if (!*p)
      return tokens;
    const char* start = p;
    while (*p && !isOneOf(*p, spec.delimiters) && !isOneOf(*p, spec.separators)) {
      if (closingOf(*p, spec.quotePairs))
        p = skipGroup(p, spec.quotePairs);
      else
        ++p;
    }
    tokens.push_back({YString(std::string(start, static_cast<std::size_t>(p - start))), separator});
  }
}

YString sp_StrTok(const char*& cursor, const char* delimiters) {
  if (!cursor)
    return YString();
  const char* p = cursor;
  while (isOneOf(*p, delimiters))
    ++p;
  std::string word;
  while (*p && !isOneOf(*p, delimiters)) {
    if (*p == '"') {
      ++p;
      while (*p && *p != '"')
        word += *p++;
      if (*p == '"')
        ++p;
    } else {
      word += *p++;
    }
  }
  cursor = p;
  return YString(std::move(word));
}
