// Merging two catalogue files into one: the first takes precedence; the log
// names duplicates, overridden definitions and the entries only the first has.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Merges the lines of two catalogues (in file order) into the target.
void mergeCatalogs(const std::vector<std::string>& first, const std::vector<std::string>& second, FILE* target,
                   FILE* log);
