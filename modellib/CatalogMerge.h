// Merging two catalogue files into one: the first takes precedence; the log
// names duplicates, overridden definitions and the entries only the first has.
#pragma once

#include <cstdio>
#include <istream>

void mergeCatalogs(std::istream& first, std::istream& second, FILE* target, FILE* log);
