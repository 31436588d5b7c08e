// Matching of names against wildcard patterns, as keep patterns select vectors.
#pragma once

#include <string_view>

// True when `text` matches `pattern` as a whole: '*' stands for any run of
// characters (none included), '?' for any one character; other characters
// compare without regard to case.
bool sp_FilterString(std::string_view text, std::string_view pattern);
