// New files under names no other file has: made exclusively, so an existing
// file or a link planted at a name is never opened, followed or reused.
#pragma once

#include <sys/types.h>

#include <string>

// Six letters and digits, a different choice at every call: the unique part
// of such names.
std::string sp_UniqueNamePart();

// Creates `stem`, a unique part and `suffix` as a new file for writing, with
// `mode` less the process's file mask; the descriptor, and in `path` the
// name, or -1 with errno set when no such file can be made there (EEXIST
// when every name tried was taken).
int sp_CreateUniqueFile(const std::string& stem, const std::string& suffix, std::string& path, mode_t mode = 0666);
