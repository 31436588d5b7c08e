// Rewriting of PSpice and HSPICE device-line forms into native lines: the
// free-standing pieces that the line conversions and the handlers share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class NetlistLine;

// The sum of the non-zero coefficients (tokens from `firstCoefficient` on)
// times the products of the variables in polynomial term order: 1, x1, ...,
// xN, x1^2, x1x2, ..., xN^2, x1^3 ... "0.0" without terms.
YString buildPolyExpression(const std::vector<YString>& variables, const std::vector<YString>& tokens,
                            std::size_t firstCoefficient);
// Advances the exponents to the next term of the same or the next degree.
void nextPolyExponents(std::vector<int>& exponents);
// "scale", "m", "max" or "min", case-blind.
bool isPolyOptionName(const YString& word);
// Name=value pairs of polynomial options from `index` on, separated by
// blanks; `index` is left at the first token that is no option name.
YString collectPolyOptions(const std::vector<YString>& tokens, std::size_t& index);
// A plain number equal to zero ("0", "0.0", "0meg"; not "0*x" or "{0}").
bool isZeroCoefficient(const YString& token);
// The token without leading '{', '"', '\'' and trailing '}', '"', '\''.
YString stripQuotes(const YString& token);
// "{...}" becomes "(...)" with inner braces as parentheses, in lower case;
// any other text is unchanged.
YString convertBraceExpression(const YString& text);
// Puts " params: " before the name of the first name=value assignment,
// unless a word ending in ':' comes first.
void insertParamsKeyword(YString& text);
// Keeps tokens 0 to `lastPositional`, then gives the next tokens the names
// in turn ("name=token "), then appends the rest; "Missing parameters" when
// tokens followed the kept ones but not every name got one.
void rewritePositionalParams(NetlistLine& line, const std::vector<YString>& tokens, std::size_t lastPositional,
                             const std::vector<const char*>& names);

// Whether the expression is exactly V(a) (then `b` is "0") or V(a,b).
bool isSimpleVoltageProbe(const YString& expression, YString& a, YString& b);

// The longest expression a polynomial source may become.
inline constexpr std::size_t kMaxPolyExpressionLength = 1 << 20;
