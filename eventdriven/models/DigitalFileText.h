// The text rules that the state file of the state machine and the vector
// file of the digital source share: whole lines in file order, comment and
// blank lines, tokens split at whitespace and "(", ")", "," and "=", the
// twelve digital values' two-letter codes, and state numbers with a scale
// suffix.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Reads the next line of any length, without its line end; false at the end
// of the file.
bool readWholeLine(std::FILE* file, std::string* line);

// A comment (first character "*") or a line of only whitespace and "*".
bool isSkippedLine(std::string_view line);

// The line's tokens; the separators never belong to a token.
std::vector<std::string> digitalFileTokens(std::string_view line);

// The output code (strength x 3 + state, 0 to 11) of a two-letter value
// "0s" ... "Uu", compared without regard to case; -1 for any other text.
int digitalValueCode(std::string_view token);

// A number with an optional scale suffix (f p n u m k g t, "meg", "mil"),
// read as far as the first letter other than e/E and held to single
// precision: 0 and the value, or 1 and 0.0 when the text holds no number.
int cnvSpiceValue(const char* text, double* value);
