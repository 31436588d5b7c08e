// Numbers in engineering notation ("10k", "1meg", "2.5u", "10kOhm"), shared by
// the netlist reader and the expression parser.
#pragma once

// Reads a number with an optional exponent and scale suffix (f p n u m k meg g
// t mil, and a for atto; case-insensitive; "1M" is milli; the micro sign and
// the Greek mu in UTF-8 beside u). Letters after the
// suffix are ignored. *end, when given, receives the first character after the
// number and its suffix; it equals `text` when no number could be read, and
// the result is then 0. Empty or null text gives 0.
double sp_ConvertEngToReal(const char* text, const char** end = nullptr);

// The same without the atto suffix, so that a trailing "a" (amperes) is a unit.
double sp_ConvertEngToRealPSpiceCompat(const char* text, const char** end = nullptr);
