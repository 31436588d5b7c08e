// Parsing of a Laplace transfer function written as text ("1/(1+s*1m)",
// "(s+2)^2/(s^3+1k)") into the coefficients of its numerator and denominator
// polynomials in s.
#pragma once

#include <cstddef>
#include <vector>

// Coefficients with the constant term first; the order is size() - 1.
struct LaplaceCoefficients {
  std::vector<double> numerator;
  std::vector<double> denominator;
};

// The most coefficients either polynomial may have.
inline constexpr std::size_t kMaxLaplaceCoefficients = 50;

// Why a text is refused; sp_GetLaplaceErrMessage gives the message of each.
enum LaplaceParseError : int {
  LaplaceOk = 0,
  LaplaceEmpty,
  LaplaceSyntax,
  LaplaceUnbalanced,
  LaplaceDivideByZero,
  LaplaceBadPower,
  LaplaceTooLarge,
  LaplaceTooDeep,
  LaplaceNumberRange,
};

// Numbers (with engineering suffixes), s (either case), + - * / ^ and
// parentheses; powers take integer constants. Returns LaplaceOk with the
// coefficients in `out`, or the first error met (a division by zero, a
// polynomial of more than kMaxLaplaceCoefficients coefficients, ...) with
// `out` unchanged.
int sp_LaplaceParse(const char* text, LaplaceCoefficients& out);

// sp_LaplaceParse(text, out) == LaplaceOk.
bool sp_ParseLaplaceExpression(const char* text, LaplaceCoefficients& out);

// The message text of an error code of sp_LaplaceParse.
const char* sp_GetLaplaceErrMessage(int code);
