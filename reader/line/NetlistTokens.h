// The token rules of netlist lines shared by the handlers: the delimiter
// characters, and splitting with quote and brace groups kept whole.
#pragma once

#include <vector>

#include "platform/kelvar/YString.h"

// Blank, '=', '(', ')', ',' and tab end every token of a netlist line.
inline constexpr const char* kNetlistDelimiters = " =(),\t";
// Groups from '{' to '}', between single quotes and between double quotes.
inline constexpr const char* kNetlistQuotePairs = "{}''\"\"";

// The tokens of a line with quote and brace groups kept whole, with their
// quote characters.
std::vector<YString> splitNetlistTokens(const YString& text);
// The token at `index`, empty beyond the last.
const YString& tokenAt(const std::vector<YString>& tokens, std::size_t index);
// A text whose first character is a digit, '+', '-' or '.'.
bool startsLikeNumber(const YString& text);
