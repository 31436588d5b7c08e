// What the circuit query functions share: the current simulation's circuit,
// bounded reads of their arguments and the making of their results.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/support/YString.h"
#include "platform/results/ScriptFunction.h"

class Circuit;

namespace circuit_query {

// The circuit of the current simulation; null when it has none.
Circuit* currentCircuit();

// Element i of text argument n; empty when the argument or the element is absent.
std::string textElement(const FuncArgs& args, int n, std::int64_t i = 0);
// Element i of numeric argument n; `fallback` when the argument or the element is absent.
double realElement(const FuncArgs& args, int n, std::int64_t i, double fallback);
// The number of elements of argument n (0 when absent).
inline std::int64_t elementCount(const FuncArgs& args, int n) { return args.getLength(n); }
// A real truncated toward zero into the int range (NaN gives 0).
int truncatedInt(double value);
// True when some element of text argument n equals the word, ignoring case.
bool hasWord(const FuncArgs& args, int n, const char* word);
// Element 0 of text argument n; null when the argument is absent, not text or empty.
const char* firstText(const FuncArgs& args, int n);
// The index of the last text argument, where a function's option words are;
// -1 when none is text.
int lastTextArgument(const FuncArgs& args);
// Both texts given and equal, letter case ignored.
bool equalsIgnoringCase(const char* a, const char* b);

// A text result of the strings, in the order given (also an empty one).
template <class Range>
void makeTexts(FuncResult* result, const Range& texts) {
  std::vector<std::string> copy;
  for (const auto& text : texts)
    copy.emplace_back(std::string(text));
  char** slots = result->makeStrings(copy.size());
  for (std::size_t i = 0; i < copy.size(); ++i)
    slots[i] = ost_CopyString(copy[i]);
}
inline void makeTexts(FuncResult* result, std::initializer_list<std::string> texts) {
  makeTexts<std::initializer_list<std::string>>(result, texts);
}

} // namespace circuit_query
