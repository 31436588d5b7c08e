// The console user's say in stopping a run: asked a yes/no question, the
// answer read as one bounded word.
#pragma once

#include <cstdio>

// Asks the question on `out`, followed by "\n[yes/no] :", and reads one word
// from `in`: true for "y" or "yes" in any case; anything else, or no answer,
// is no.
bool askYesNo(std::FILE* in, std::FILE* out, const char* question);

// Asks "Do you wish to abort?" after an interrupt.
bool confirmAbort(std::FILE* in, std::FILE* out);

// Asked where a pause is due but the analysis cannot resume from there.
constexpr const char* kAbortOnlyQuestion =
    "\n\nThe simulation can only be aborted at this point\nYou will not be able to resume. Do you wish to abort?";
