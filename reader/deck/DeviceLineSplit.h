// Splitting of device lines: the name and nodes as plain tokens, then tokens
// in which '<...>', '{...}' and quoted groups stay whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/support/YString.h"

// Reads `plainLast` + 1 plain tokens from `cursor`, then up to `bracketLast`
// - `plainLast` + 1 group-aware tokens, appending them to `tokens`; an empty
// token ends each phase. In a token that begins with '<' the blanks up to
// '>' become '|' in `text` itself. The cursor is left after the last token.
void splitDeviceLine(std::string& text, std::size_t& cursor, std::vector<YString>& tokens, std::size_t plainLast,
                     std::size_t bracketLast);
