// A recursive-descent parser over rational functions of s: every
// sub-expression is a numerator and a denominator polynomial, combined with
// polynomial arithmetic.
#include "platform/support/LaplaceExpression.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/support/EngNumber.h"

namespace {

using Poly = std::vector<double>;

// Parses text into one quotient of two polynomials in s: expression calls term, term calls unary,
// and unary leads through signedValue and power to primary, which returns to expression inside
// parentheses. Each level fills a Rational that its caller combines by polynomial arithmetic.
// Common factors are not cancelled, so (s+1)/(s+1) keeps two coefficients above and below. The
// levels share the cursor p_ and the error code, and a failure travels up as false.
// sp_LaplaceParse uses a fresh parser for each call and moves the result out only on success.
struct Rational {
  Poly num{0.0};
  Poly den{1.0};
};

// Drops zero high-order coefficients but keeps one entry, so that size() - 1 is the degree and the
// zero polynomial is just {0}. isZero and the size tests in power depend on this form.
void trim(Poly& p) {
  while (p.size() > 1 && p.back() == 0.0)
    p.pop_back();
}

bool isZero(const Poly& p) { return p.size() == 1 && p[0] == 0.0; }

Poly add(const Poly& a, const Poly& b, double sign) {
  Poly r(std::max(a.size(), b.size()), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    r[i] += a[i];
  for (std::size_t i = 0; i < b.size(); ++i)
    r[i] += sign * b[i];
  // Subtraction can cancel leading terms: (s+1)-(s+2) leaves {-1, 0}, which becomes the constant
  // {-1}.
  trim(r);
  return r;
}

Poly multiply(const Poly& a, const Poly& b) {
  // The product of 2 and 2 coefficients has 2+2-1 = 3: (1+s)*(2+s) gives {2, 3, 1}.
  Poly r(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j)
      r[i + j] += a[i] * b[j];
  trim(r);
  return r;
}

class LaplaceParser {
public:
  explicit LaplaceParser(const char* text) : p_(text) {}

  bool parse(Rational& out) {
    skipBlanks();
    if (*p_ == '\0')
      return fail(LaplaceEmpty);
    if (!expression(out))
      return false;
    skipBlanks();
    // A ')' left over here has no opening partner, so "s+1)" is unbalanced, while "s 1" is a
    // syntax error.
    if (*p_ == ')')
      return fail(LaplaceUnbalanced);
    return *p_ == '\0' || fail(LaplaceSyntax);
  }

  // The first failure met; LaplaceSyntax when none was named.
  int error() const { return error_ != LaplaceOk ? error_ : LaplaceSyntax; }

private:
  // Returning false lets a caller fail in one statement; an outer level that fails afterwards
  // cannot replace the more exact inner code.
  bool fail(int code) {
    if (error_ == LaplaceOk)
      error_ = code;
    return false;
  }

  void skipBlanks() {
    while (*p_ == ' ' || *p_ == '\t')
      ++p_;
  }

  bool accept(char c) {
    skipBlanks();
    if (*p_ != c)
      return false;
    ++p_;
    return true;
  }

  // Tested after each combination, so the next multiplication starts from at most 50 coefficients
  // a side and its cost stays bounded.
  bool fits(const Rational& r) const {
    return r.num.size() <= kMaxLaplaceCoefficients && r.den.size() <= kMaxLaplaceCoefficients;
  }

  bool expression(Rational& out) {
    if (!term(out))
      return false;
    for (;;) {
      double sign = 0.0;
      if (accept('+'))
        sign = 1.0;
      else if (accept('-'))
        sign = -1.0;
      else
        return true;
      Rational rhs;
      if (!term(rhs))
        return false;
      // The numerator goes first because it needs the old out.den. For 1/s + 1/(s+1) it is {1,1} +
      // {0,1} = {1,2}, over {0,1,1}.
      out.num = add(multiply(out.num, rhs.den), multiply(rhs.num, out.den), sign);
      out.den = multiply(out.den, rhs.den);
      if (!fits(out))
        return fail(LaplaceTooLarge);
    }
  }

  bool term(Rational& out) {
    if (!unary(out))
      return false;
    for (;;) {
      bool divide = false;
      skipBlanks();
      if (*p_ == '*' && p_[1] != '*')
        ++p_;
      else if (*p_ == '/') {
        ++p_;
        divide = true;
      } else
        return true;
      Rational rhs;
      if (!unary(rhs))
        return false;
      // A divisor is zero when its numerator is; s-s has been trimmed to {0} by now, so 1/(s-s) is
      // caught too.
      if (divide && isZero(rhs.num))
        return fail(LaplaceDivideByZero);
      out.num = multiply(out.num, divide ? rhs.den : rhs.num);
      out.den = multiply(out.den, divide ? rhs.num : rhs.den);
      if (!fits(out))
        return fail(LaplaceTooLarge);
    }
  }

  // Signs, parentheses and exponents all recurse through here, so one counter bounds every kind of
  // nesting.
  bool unary(Rational& out) {
    // Nesting is bounded so that hostile text cannot exhaust the stack.
    if (++depth_ > kMaxDepth)
      return fail(LaplaceTooDeep);
    const bool ok = signedValue(out);
    --depth_;
    return ok;
  }

  // The sign applies to a whole power, so -s^2 is -(s^2). Since power reads its exponent through
  // unary, s^-1 works without parentheses.
  bool signedValue(Rational& out) {
    if (accept('-')) {
      if (!unary(out))
        return false;
      // Negating the numerator alone negates the quotient. A zero turns into -0.0, which still
      // compares equal to 0.0 in trim and isZero.
      for (double& c : out.num)
        c = -c;
      return true;
    }
    if (accept('+'))
      return unary(out);
    return power(out);
  }

  // An integer constant exponent after '^' or '**'.
  bool power(Rational& out) {
    if (!primary(out))
      return false;
    skipBlanks();
    if (*p_ == '^')
      p_ += 1;
    else if (p_[0] == '*' && p_[1] == '*')
      p_ += 2;
    else
      return true;
    // Reading the exponent through unary makes powers group from the right: 2^3^2 is 2^9 = 512.
    Rational exponent;
    if (!unary(exponent))
      return false;
    // The test is on form, not value: s/s has two coefficients a side and is refused as an
    // exponent, although it equals 1.
    if (exponent.num.size() != 1 || exponent.den.size() != 1)
      return fail(LaplaceBadPower);
    const double value = exponent.num[0] / exponent.den[0];
    if (value != std::floor(value))
      return fail(LaplaceBadPower);
    // NaN has failed the floor comparison and infinity stops here, so the cast to int only sees
    // magnitudes below 50.
    if (std::fabs(value) >= static_cast<double>(kMaxLaplaceCoefficients))
      return fail(LaplaceTooLarge);
    const int n = static_cast<int>(value);
    if (n < 0 && isZero(out.num))
      return fail(LaplaceDivideByZero);
    Rational base = out;
    // Starting from 1 makes a zero exponent give 1, for a zero base as well.
    out = Rational{Poly{1.0}, Poly{1.0}};
    for (int i = 0; i < std::abs(n); ++i) {
      out.num = multiply(out.num, base.num);
      out.den = multiply(out.den, base.den);
      if (!fits(out))
        return fail(LaplaceTooLarge);
    }
    // A negative power is the positive one turned over: (s+2)^-2 builds {4,4,1} over {1}, then
    // swaps them.
    if (n < 0)
      std::swap(out.num, out.den);
    return true;
  }

  bool primary(Rational& out) {
    skipBlanks();
    if (accept('(')) {
      if (!expression(out))
        return false;
      return accept(')') || fail(LaplaceUnbalanced);
    }
    // The variable must stand alone: "s2" and "sin" fall through to number, which finds no digit
    // and reports a syntax error.
    if ((*p_ == 's' || *p_ == 'S') && !std::isalnum(static_cast<unsigned char>(p_[1])) && p_[1] != '_') {
      ++p_;
      out = Rational{Poly{0.0, 1.0}, Poly{1.0}};
      return true;
    }
    return number(out);
  }

  // Digits with a fraction and exponent, then an optional scale suffix; a
  // letter right after a number without a suffix is not taken as a unit,
  // so that "2s" is refused rather than read as 2.
  bool number(Rational& out) {
    // The scan moves q only; p_ stays at the start of the number until the value is accepted.
    const char* start = p_;
    const char* q = p_;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      ++q;
      digits = true;
    }
    if (*q == '.') {
      ++q;
      while (std::isdigit(static_cast<unsigned char>(*q))) {
        ++q;
        digits = true;
      }
    }
    if (!digits)
      return fail(LaplaceSyntax);
    // An 'e' counts as an exponent only with a digit behind it or behind its sign. Otherwise it is
    // tried as a suffix, which it is not, so "2e" is refused.
    if ((*q == 'e' || *q == 'E') &&
        (std::isdigit(static_cast<unsigned char>(q[1])) ||
         ((q[1] == '+' || q[1] == '-') && std::isdigit(static_cast<unsigned char>(q[2]))))) {
      // Skips the 'e' and the sign or first digit after it, both checked above.
      q += 2;
      while (std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
    }
    if (std::isalpha(static_cast<unsigned char>(*q))) {
      if (strncasecmp(q, "meg", 3) == 0 || strncasecmp(q, "mil", 3) == 0)
        q += 3;
      else if (std::strchr("fpnumkgtFPNUMKGT", *q))
        ++q;
      else
        return fail(LaplaceSyntax);
      // Letters after a suffix belong to the number, so "1kohm" is one number; "1ks" also swallows
      // its s, and a product must be written 1k*s.
      while (std::isalpha(static_cast<unsigned char>(*q)))
        ++q;
    }
    const double value = sp_ConvertEngToReal(std::string(start, q).c_str());
    if (!std::isfinite(value))
      return fail(LaplaceNumberRange);
    p_ = q;
    out = Rational{Poly{value}, Poly{1.0}};
    return true;
  }

  static constexpr int kMaxDepth = 200;
  const char* p_;
  int depth_ = 0;
  int error_ = LaplaceOk;
};

} // namespace

int sp_LaplaceParse(const char* text, LaplaceCoefficients& out) {
  if (!text)
    return LaplaceEmpty;
  LaplaceParser parser(text);
  Rational result;
  if (!parser.parse(result))
    return parser.error();
  // A product of non-zero polynomials can still underflow to zero.
  if (isZero(result.den))
    return LaplaceDivideByZero;
  out.numerator = std::move(result.num);
  out.denominator = std::move(result.den);
  return LaplaceOk;
}

bool sp_ParseLaplaceExpression(const char* text, LaplaceCoefficients& out) {
  return sp_LaplaceParse(text, out) == LaplaceOk;
}

// The texts are string literals, so the caller never frees them; a code outside the enum gets a
// text too, not null.
const char* sp_GetLaplaceErrMessage(int code) {
  switch (code) {
  case LaplaceOk:
    return "No error";
  case LaplaceEmpty:
    return "Laplace expression is empty";
  case LaplaceSyntax:
    return "Syntax error in Laplace expression";
  case LaplaceUnbalanced:
    return "Unbalanced parentheses in Laplace expression";
  case LaplaceDivideByZero:
    return "Division by zero in Laplace expression";
  case LaplaceBadPower:
    return "Power in Laplace expression is not an integer constant";
  case LaplaceTooLarge:
    return "Laplace expression has too many coefficients";
  case LaplaceTooDeep:
    return "Laplace expression is nested too deeply";
  case LaplaceNumberRange:
    return "Number out of range in Laplace expression";
  default:
    return "Unknown Laplace expression error";
  }
}
