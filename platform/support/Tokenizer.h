// Tokenizers of netlist text: the next token at a set of delimiter characters,
// with or without quote groups, a whole line split with its separators
// recorded, and words whose double-quoted groups are taken whole.
#pragma once

#include <vector>

#include "platform/support/YString.h"

// The next token of the text at `cursor`: delimiter characters before it are
// skipped and the cursor is left just after the token (on the delimiter that
// ended it). Empty at the end of the text.
YString sp_GetToken(const char*& cursor, const char* delimiters);

// The same, with quote groups: wherever an opening character of `quotePairs`
// (opening and closing character in turn, such as "{}''\"\"") occurs in a
// token, the text up to its closing character belongs to the token,
// delimiters and both quote characters included. A group that opens with the
// same character as it closes ends at the next such character; other groups
// nest. An unclosed group runs to the end of the text.
YString sp_GetQuotedToken(const char*& cursor, const char* delimiters, const char* quotePairs);

// Every token of a text, as sp_GetQuotedToken gives them (no quote groups
// when `quotePairs` is null).
std::vector<YString> sp_SplitTokens(const char* text, const char* delimiters, const char* quotePairs = nullptr);

// How sp_ScanLine splits a line: delimiters separate tokens; separators do
// too, and the last separator met before a token is recorded with it.
struct ScanSpec {
  const char* delimiters;
  const char* separators;
  const char* quotePairs; // may be null
};

struct ScannedToken {
  YString text;
  char separator = 0; // the separator before the token, 0 when none
};

std::vector<ScannedToken> sp_ScanLine(const char* text, const ScanSpec& spec);

// The next word at the delimiters, where a group between double quotes
// belongs to the word without its quotes ("a b" gives a b). Empty at the end.
YString sp_StrTok(const char*& cursor, const char* delimiters);
