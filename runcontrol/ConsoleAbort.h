// The console user's say in stopping a run after an interrupt.
#pragma once

#include <cstdio>

// Asks "Do you wish to abort?" on `out` and reads the answer from `in`;
// true for yes.
bool confirmAbort(std::FILE* in, std::FILE* out);
