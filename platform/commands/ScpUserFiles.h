// Files that scripts open and refer to by number.
#pragma once

#include <cstdio>

// Opens the file with the mode's letters r, w, a and + (other letters are
// ignored; without r, w or a the file is read); the file's number, from 1
// up, or 0 when it cannot be opened.
int scp_OpenUserFile(const char* path, const char* mode);
// The open file of that number; null when none is open under it.
std::FILE* scp_GetUserFile(int number);
// Closes the file; false when none is open under the number.
bool scp_CloseUserFile(int number);
