// The console user's interrupt of a run: asked whether to stop, the answer
// read as one bounded word.
#pragma once

#include <cstdio>

// Asks "Do you wish to abort?" on `out` and reads one word from `in`: true
// for "y" or "yes" in any case; anything else, or no answer, is no.
bool confirmAbort(std::FILE* in, std::FILE* out);
