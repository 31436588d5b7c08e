// Engineering notation and column formatting of numbers and names.
#include "platform/kelvar/EngFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Scale letters for the exponents -15 to 12 in steps of three.
constexpr const char* kScaleLetters[] = {"f", "p", "n", "u", "m", "", "k", "Meg", "G", "T"};
constexpr int kLowestScaleExponent = -15;
constexpr int kHighestScaleExponent = 12;
// Room for any engineering text: sign, 17 digits, point, exponent of the
// mantissa, and the scale exponent.
constexpr std::size_t kTextRoom = 64;

// The value as "%.*g" writes it, without the cost of a printf call.
std::size_t general(char* out, double value, int digits) {
  return static_cast<std::size_t>(std::to_chars(out, out + kTextRoom, value, std::chars_format::general, digits).ptr -
                                  out);
}

// A value split once into its engineering exponent and mantissa, written
// with any number of significant digits.
class Engineering {
public:
  Engineering(double value, bool exponentForm) : value_(value), exponentForm_(exponentForm) {
    special_ = value == 0.0 || !std::isfinite(value);
    if (special_)
      return;
    exponent_ = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    exponent_ -= ((exponent_ % 3) + 3) % 3;
    mantissa_ = value / std::pow(10.0, exponent_);
  }

  // Writes the text with `digits` significant digits (at least one) into
  // `out`, which holds kTextRoom characters; returns its length.
  std::size_t write(char* out, int digits) const {
    if (digits < 1)
      digits = 1;
    if (special_)
      return writeSpecial(out);
    int exponent = exponent_;
    double mantissa = mantissa_;
    std::size_t length = general(out, mantissa, digits);
    // Rounding to the digit count may carry the mantissa up to 1000.
    double rounded = 0.0;
    std::from_chars(out, out + length, rounded);
    if (std::fabs(rounded) >= 1000.0) {
      exponent += 3;
      mantissa /= 1000.0;
      length = general(out, mantissa, digits);
    }
    if (exponent == 0)
      return length;
    if (!exponentForm_ && exponent >= kLowestScaleExponent && exponent <= kHighestScaleExponent) {
      const char* letter = kScaleLetters[(exponent - kLowestScaleExponent) / 3];
      const std::size_t letters = std::strlen(letter);
      std::memcpy(out + length, letter, letters);
      return length + letters;
    }
    out[length++] = 'e';
    return static_cast<std::size_t>(std::to_chars(out + length, out + kTextRoom, exponent).ptr - out);
  }

  // A finite value other than zero: one of a mantissa and an exponent.
  bool isPlain() const { return !special_; }
  double mantissa() const { return mantissa_; }
  int exponent() const { return exponent_; }

private:
  std::size_t writeSpecial(char* out) const {
    const int length = std::snprintf(out, kTextRoom, "%g", value_);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
  }

  double value_;
  double mantissa_ = 0.0;
  int exponent_ = 0;
  bool exponentForm_;
  bool special_ = false;
};

// The texts of one number at every digit count from its 17 significant
// digits, converted once: fewer digits are had by rounding the digit
// string. That is the value's own rounding except where the dropped digits
// are a 5 and zeros (the value may lie on either side of the half), and the
// text is that of "%g" while the mantissa keeps one to three integer digits
// and at least three digits are written; otherwise the number writes the
// text itself. A text's length is known without writing it.
class DigitTexts {
public:
  DigitTexts(const Engineering& number, bool exponentForm) : number_(number) {
    usable_ = number.isPlain();
    if (!usable_)
      return;
    char text[kTextRoom];
    const char* end =
        std::to_chars(text, text + kTextRoom, number.mantissa(), std::chars_format::scientific, 16).ptr;
    const char* at = text;
    negative_ = *at == '-';
    at += negative_;
    digits_[0] = *at++;
    ++at; // the point
    std::memcpy(digits_ + 1, at, 16);
    at += 16 + 1; // the digits and the 'e'
    std::from_chars(at + (*at == '+'), end, power_);
    usable_ = power_ >= 0 && power_ <= 2;
    for (int k = 0; k < 17; ++k) {
      nonzero_ |= std::uint32_t(digits_[k] != '0') << k;
      nonNine_ |= std::uint32_t(digits_[k] != '9') << k;
    }
    const int exponent = number.exponent();
    if (exponent != 0) {
      if (!exponentForm && exponent >= kLowestScaleExponent && exponent <= kHighestScaleExponent) {
        const char* letter = kScaleLetters[(exponent - kLowestScaleExponent) / 3];
        suffixLength_ = std::strlen(letter);
        std::memcpy(suffix_, letter, suffixLength_);
      } else {
        suffix_[0] = 'e';
        suffixLength_ = static_cast<std::size_t>(std::to_chars(suffix_ + 1, suffix_ + sizeof suffix_, exponent).ptr -
                                                 suffix_);
      }
    }
  }

  // The length of the text of `digits` significant digits.
  std::size_t length(int digits) const {
    Rounding r;
    if (!round(digits, r)) {
      char text[kTextRoom];
      return number_.write(text, digits);
    }
    const int integers = r.power + 1;
    return static_cast<std::size_t>(negative_ + integers + (r.significant > integers ? 1 + r.significant - integers : 0)) +
           suffixLength_;
  }

  // Writes the text of `digits` significant digits into `out` (kTextRoom
  // characters); returns its length.
  std::size_t write(char* out, int digits) const {
    Rounding r;
    if (!round(digits, r))
      return number_.write(out, digits);
    char rounded[17];
    std::memcpy(rounded, digits_, static_cast<std::size_t>(digits));
    if (r.up) {
      int k = digits;
      while (k > 0 && rounded[k - 1] == '9')
        rounded[--k] = '0';
      if (k > 0)
        ++rounded[k - 1];
      else
        rounded[0] = '1'; // all nines: a one of the next power
    }
    char* at = out;
    if (negative_)
      *at++ = '-';
    const int integers = r.power + 1;
    std::memcpy(at, rounded, static_cast<std::size_t>(integers));
    at += integers;
    if (r.significant > integers) {
      *at++ = '.';
      std::memcpy(at, rounded + integers, static_cast<std::size_t>(r.significant - integers));
      at += r.significant - integers;
    }
    std::memcpy(at, suffix_, suffixLength_);
    return static_cast<std::size_t>(at - out) + suffixLength_;
  }

private:
  // The digit string rounded to a digit count: whether it rounds up, the
  // decimal power of its first digit and its digits without trailing zeros
  // (at least the integer ones).
  struct Rounding {
    bool up = false;
    int power = 0;
    int significant = 0;
  };

  // False where the text is the number's own to write.
  bool round(int digits, Rounding& r) const {
    if (!usable_ || digits < 3 || digits > 17)
      return false;
    if (digits < 17) {
      const char first = digits_[digits];
      const bool rest = (nonzero_ >> (digits + 1)) != 0;
      if (first == '5' && !rest)
        return false;
      r.up = first > '5' || (first == '5' && rest);
    }
    r.power = power_;
    int last = lastOf(nonzero_, digits);
    if (r.up) {
      // The last digit other than a nine goes up, the nines after it become zeros.
      last = lastOf(nonNine_, digits);
      if (last == 0) {
        last = 1;
        if (++r.power > 2)
          return false;
      }
    }
    r.significant = std::max(last, r.power + 1);
    return true;
  }

  // Of the first `count` digits, the count up to the last one whose bit is
  // set in `mask`; 0 when none is.
  static int lastOf(std::uint32_t mask, int count) {
    return std::bit_width(mask & ((std::uint32_t(1) << count) - 1));
  }

  const Engineering& number_;
  char digits_[17] = {};
  std::uint32_t nonzero_ = 0; // bit k: digit k is not a zero
  std::uint32_t nonNine_ = 0; // bit k: digit k is not a nine
  char suffix_[16] = {};
  std::size_t suffixLength_ = 0;
  int power_ = 0;
  bool negative_ = false;
  bool usable_ = false;
};

// Appends the text of the most digits (17 down to 1) whose text fits in
// `width`, or of one digit when none fits; padded to `width` unless `trim`.
// From three digits up the text only grows with the digit count (the
// mantissa has at most three integer digits, so no exponent appears), which
// lets a bisection find the count; below three the exponent form of "%g"
// may make fewer digits longer, so those are tried in turn.
void appendFitted(std::string& out, const DigitTexts& texts, int width, bool trim) {
  const auto fits = [&](int digits) { return static_cast<int>(texts.length(digits)) <= width; };
  int digits = 1;
  if (fits(17)) {
    digits = 17;
  } else if (fits(3)) {
    int low = 3, high = 17; // fits(low), not fits(high)
    while (high - low > 1) {
      const int middle = (low + high) / 2;
      (fits(middle) ? low : high) = middle;
    }
    digits = low;
  } else if (fits(2)) {
    digits = 2;
  }
  char text[kTextRoom];
  const std::size_t length = texts.write(text, digits);
  out.append(text, length);
  if (!trim && static_cast<int>(length) < width)
    out.append(static_cast<std::size_t>(width) - length, ' ');
}

YString fitted(int width, bool trim, const auto& format) {
  std::string text;
  for (int digits = 17; digits >= 1; --digits) {
    text = format(digits);
    if (static_cast<int>(text.size()) <= width)
      break;
  }
  if (!trim && static_cast<int>(text.size()) < width)
    text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return YString(std::move(text));
}

} // namespace

YString sp_ConvertRealToJSEng(double value, int digits, bool exponentForm) {
  char text[kTextRoom];
  return YString(std::string(text, Engineering(value, exponentForm).write(text, digits)));
}

void sp_AppendEng(std::string& out, double value, int width, bool exponentForm, bool trim) {
  const Engineering number(value, exponentForm);
  appendFitted(out, DigitTexts(number, exponentForm), width, trim);
}

YString sp_FormatEng(double value, int width, bool exponentForm, bool trim) {
  std::string text;
  sp_AppendEng(text, value, width, exponentForm, trim);
  return YString(std::move(text));
}

YString sp_FormatReal(double value, int width, bool trim) {
  return fitted(width, trim, [&](int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return std::string(text);
  });
}

YString sp_FormatName(std::string_view& remaining, int width, char fill) {
  const std::size_t take = std::min(remaining.size(), static_cast<std::size_t>(width > 0 ? width : 0));
  std::string piece(remaining.substr(0, take));
  remaining.remove_prefix(take);
  if (static_cast<int>(piece.size()) < width)
    piece.append(static_cast<std::size_t>(width) - piece.size(), fill);
  return YString(std::move(piece));
}
