// Numbers written as text for reports and status lines: engineering notation
// (exponent a multiple of three, as an exponent or as a scale letter), fixed
// column widths, and names cut into column-wide pieces.
#pragma once

#include <string>
#include <string_view>

#include "platform/support/YString.h"

// `digits` significant digits, trailing zeros dropped. With `exponentForm`
// the exponent is written ("1.5e-9", "2.2e3"); otherwise a scale letter
// ("1.5n", "2.2k") where one exists (f to T), else the exponent.
YString sp_ConvertRealToJSEng(double value, int digits, bool exponentForm);
// The same text appended to `out`: long tables reuse one buffer.
void sp_AppendJSEng(std::string& out, double value, int digits, bool exponentForm);

// The value in engineering notation with as many significant digits as fit
// in `width` characters; padded with spaces to `width` unless `trim`.
YString sp_FormatEng(double value, int width, bool exponentForm, bool trim);
// The same text appended to `out`: long tables reuse one buffer.
void sp_AppendEng(std::string& out, double value, int width, bool exponentForm, bool trim);

// The value as "%g" with as many significant digits as fit in `width`
// characters; padded with spaces to `width` unless `trim`.
YString sp_FormatReal(double value, int width, bool trim);

// Takes the next piece of at most `width` characters from `remaining` and
// returns it padded with `fill` to `width`.
YString sp_FormatName(std::string_view& remaining, int width, char fill);
