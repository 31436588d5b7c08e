// What the query script functions share: the circuit of the current
// simulation when it has one, reading their text arguments and option words,
// and handing texts back.
#pragma once

#include <string>
#include <vector>

#include "platform/ostrel/ScriptFunction.h"

class Circuit;

// The current simulation's circuit; null when it has none (no netlist read).
Circuit* currentCircuitOrNull();
// Element 0 of text argument i; null when the argument is absent, not text or empty.
const char* firstText(const FuncArgs& args, int i);
// Some element of text argument i equals the word, letter case ignored.
bool hasOptionWord(const FuncArgs& args, int i, const char* word);
// The index of the last text argument, where a function's option words are;
// -1 when none is text.
int lastTextArgument(const FuncArgs& args);
bool equalsIgnoringCase(const char* a, const char* b);
// The texts as the result, each a heap copy that the result owns.
void setTextResult(FuncResult* result, const std::vector<std::string>& texts);
