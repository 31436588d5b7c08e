// The token rules of netlist lines shared by the handlers: the delimiter
// characters, and splitting with quote and brace groups kept whole.
#pragma once

#include <string_view>
#include <vector>

#include "platform/support/YString.h"

// Blank, '=', '(', ')', ',' and tab end every token of a netlist line.
inline constexpr const char* kNetlistDelimiters = " =(),\t";
// Groups from '{' to '}', between single quotes and between double quotes.
inline constexpr const char* kNetlistQuotePairs = "{}''\"\"";
// The groups of the parameter part of a device line: those above and '<...>'.
inline constexpr const char* kDeviceGroupPairs = "<>{}''\"\"";

// The tokens of a line with quote and brace groups kept whole, with their
// quote characters.
std::vector<YString> splitNetlistTokens(const YString& text);
// The next token at the netlist delimiters, as sp_GetToken(cursor,
// kNetlistDelimiters) gives it, viewed in the text; the delimiter set is a
// fixed table, since device lines are read token by token in bulk.
std::string_view nextNetlistToken(const char*& cursor);
inline YString takeNetlistToken(const char*& cursor) { return YString(nextNetlistToken(cursor)); }
// The same with the groups of kDeviceGroupPairs kept whole, as
// sp_GetQuotedToken(cursor, kNetlistDelimiters, kDeviceGroupPairs) gives it.
std::string_view nextDeviceGroupToken(const char*& cursor);
// The token at `index`, empty beyond the last.
const YString& tokenAt(const std::vector<YString>& tokens, std::size_t index);
// A text whose first character is a digit, '+', '-' or '.'.
bool startsLikeNumber(const YString& text);
