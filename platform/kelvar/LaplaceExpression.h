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

// Numbers (with engineering suffixes), s (either case), + - * / ^ and
// parentheses; powers take integer constants. False for any other text, a
// division by zero, or a polynomial of more than kMaxLaplaceCoefficients
// coefficients; `out` is then unspecified.
bool sp_ParseLaplaceExpression(const char* text, LaplaceCoefficients& out);
