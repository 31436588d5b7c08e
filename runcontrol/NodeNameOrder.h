// The order in which node names are listed: names with fewer "." (fewer
// subcircuit levels) first, then case-insensitively.
#pragma once

#include <string_view>

// -1 when `a` comes first, 0 when the names are equal ignoring case, 1 otherwise.
int compareNodeNames(std::string_view a, std::string_view b);
