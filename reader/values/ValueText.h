// Small tests and forms of value text shared by the readers of device,
// model, option and parameter lines.
#pragma once

#include <string>
#include <vector>

#include "platform/support/YString.h"

// A digit, '+', '-' or '.'.
bool isNumberStart(char c);
// A number start, a quote or '{': a value, where a name was expected.
bool isValueStart(char c);
// The whole part of the number as an int; false when it lies outside the
// int range (or the number is not one).
bool wholeIntegerOf(double number, int& whole);
// The number with every digit that matters ("%.15g").
std::string exactNumberText(double value);
// The text without one pair of surrounding double or single quotes.
std::string withoutQuotes(const std::string& text);
// The texts joined by line breaks.
YString joinLines(const std::vector<YString>& lines);
