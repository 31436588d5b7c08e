// Engineering notation and column formatting of numbers and names.
#include "platform/support/EngFormat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Scale letters for the exponents -15 to 12 in steps of three.
constexpr std::string_view kScaleLetters[] = {"f", "p", "n", "u", "m", "", "k", "Meg", "G", "T"};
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

// The lowest engineering exponent whose power of ten is a normal double.
constexpr int kLowestNormalPower = -306;

// std::pow(10.0, exponent), kept for the engineering exponents from
// kLowestNormalPower to 306 once asked for, so that every mantissa is the
// quotient it always was. Zero marks a power not yet asked for.
double scalePower(int exponent) {
  constexpr int kHighest = 306;
  static std::array<std::atomic<double>, (kHighest - kLowestNormalPower) / 3 + 1> powers{};
  if (exponent < kLowestNormalPower || exponent > kHighest)
    return std::pow(10.0, exponent);
  std::atomic<double>& kept = powers[static_cast<std::size_t>(exponent - kLowestNormalPower) / 3];
  double power = kept.load(std::memory_order_relaxed);
  if (power == 0.0) {
    power = std::pow(10.0, exponent);
    kept.store(power, std::memory_order_relaxed);
  }
  return power;
}

// The smallest double whose std::log10 is at least `exponent` (a multiple of
// three from -321 to 306), found once by stepping from the power of ten and
// kept, so that the exponent below agrees with the logarithm's own rounding.
// Zero marks a threshold not yet asked for.
double decadeThreshold(int exponent) {
  constexpr int kLowest = -321, kHighest = 306;
  static std::array<std::atomic<double>, (kHighest - kLowest) / 3 + 1> thresholds{};
  std::atomic<double>& kept = thresholds[static_cast<std::size_t>(exponent - kLowest) / 3];
  double threshold = kept.load(std::memory_order_relaxed);
  if (threshold == 0.0) {
    const double wanted = exponent;
    threshold = std::pow(10.0, exponent);
    for (double below = std::nextafter(threshold, 0.0); std::log10(below) >= wanted;
         below = std::nextafter(threshold, 0.0))
      threshold = below;
    while (std::log10(threshold) < wanted)
      threshold = std::nextafter(threshold, HUGE_VAL);
    kept.store(threshold, std::memory_order_relaxed);
  }
  return threshold;
}

// The exponent of the leading bit of a finite `magnitude` above zero, as
// ilogb gives it, read from the bits rather than through a library call.
int binaryExponent(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased != 0)
    return biased - 1023;
  // Subnormal: the fraction is a multiple of 2^-1074.
  return -1011 - std::countl_zero(bits);
}

// The multiple of three at or below floor(std::log10(magnitude)) for a finite
// magnitude above zero, without the logarithm: the binary exponent puts the
// decade at one of two neighbours, and only where they lie in different
// thousands does a compare with the threshold choose.
int engineeringExponent(double magnitude) {
  const int binary = binaryExponent(magnitude);
  // floor(binary * log10(2)), exact for every binary exponent of a double.
  const int low = (binary * 78913) >> 18;
  // Rounds a decade (-324 to 308) down to a multiple of three, dividing a
  // sum that is never negative.
  const auto thousands = [](int decade) { return static_cast<int>(static_cast<unsigned>(decade + 330) / 3u * 3u) - 330; };
  const int lower = thousands(low), upper = thousands(low + 1);
  return lower == upper || magnitude < decadeThreshold(upper) ? lower : upper;
}

// Writes `value` (below 10^8) as eight digits: its two four-digit halves in
// 32-bit lanes are split into 16-bit lanes of two digits and those into
// bytes of one, each by a multiply and shift that divides exactly over its
// range (checked for every value below 10^8).
void writeEightDigits(char* out, std::uint32_t value) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t halves = value / 10000u | static_cast<std::uint64_t>(value % 10000u) << 32;
  const std::uint64_t hundreds = (halves * 10486u) >> 20 & 0x0000007f0000007fu;
  const std::uint64_t pairs = hundreds | (halves - 100u * hundreds) << 16;
  const std::uint64_t tens = (pairs * 103u) >> 10 & 0x000f000f000f000fu;
  const std::uint64_t text = (tens | (pairs - 10u * tens) << 8) | 0x3030303030303030u;
  std::memcpy(out, &text, sizeof text);
}

// A value split once into its engineering exponent and mantissa, written
// with any number of significant digits.
class Engineering {
public:
  Engineering(double value, bool exponentForm) : value_(value), exponentForm_(exponentForm) {
    special_ = value == 0.0 || !std::isfinite(value);
    if (special_)
      return;
    exponent_ = engineeringExponent(std::fabs(value));
    // Below the normal powers the divisor would lose its digits (10^-324 is
    // zero): the value is first raised by the exact 10^18.
    mantissa_ = exponent_ < kLowestNormalPower ? value * 1e18 / scalePower(exponent_ + 18)
                                               : value / scalePower(exponent_);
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
      const std::string_view letter = kScaleLetters[(exponent - kLowestScaleExponent) / 3];
      std::memcpy(out + length, letter.data(), letter.size());
      return length + letter.size();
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

// The scale letter or exponent text of an engineering exponent; none for 0.
struct Suffix {
  char text[8] = {};
  std::size_t length = 0;
};

// The engineering exponents a mantissa can carry: those of the doubles
// (-324 to 306) and one step above the highest, where its digits round up.
constexpr int kLowestSuffixExponent = -324;
constexpr int kHighestSuffixExponent = 309;

// The suffixes of every engineering exponent, scale letters (first) and
// exponent form (second), so that a number looks its own up instead of
// writing it. A number's carried suffix is the next entry.
using SuffixTable = std::array<Suffix, (kHighestSuffixExponent - kLowestSuffixExponent) / 3 + 1>;
constexpr std::array<SuffixTable, 2> kSuffixes = [] {
  std::array<SuffixTable, 2> tables{};
  for (int form = 0; form < 2; ++form) {
    for (std::size_t k = 0; k < tables[0].size(); ++k) {
      const int exponent = kLowestSuffixExponent + 3 * static_cast<int>(k);
      Suffix& suffix = tables[static_cast<std::size_t>(form)][k];
      if (exponent == 0)
        continue;
      if (form == 0 && exponent >= kLowestScaleExponent && exponent <= kHighestScaleExponent) {
        const std::string_view letter = kScaleLetters[(exponent - kLowestScaleExponent) / 3];
        for (char c : letter)
          suffix.text[suffix.length++] = c;
        continue;
      }
      suffix.text[suffix.length++] = 'e';
      if (exponent < 0)
        suffix.text[suffix.length++] = '-';
      const int magnitude = exponent < 0 ? -exponent : exponent;
      for (int place = 100; place >= 1; place /= 10)
        if (magnitude >= place || place == 1)
          suffix.text[suffix.length++] = static_cast<char>('0' + magnitude / place % 10);
    }
  }
  return tables;
}();

// The texts of one number at every digit count from the exact decimal
// expansion of its mantissa: its first 17 digits and where the digits after
// them lie against half a unit of the 17th. Rounding to fewer digits is then
// decided on the digit string, except for an exact tie (left to the number,
// which rounds it as "%g" does). The text is that of "%g" while the mantissa
// keeps one to three integer digits and at least three digits are written;
// otherwise the number writes the text itself. A mantissa whose digits round
// up to 1000 is a one of the next exponent: its thousandth, as the number
// divides it, rounds up to one as well wherever the mantissa's digits carry.
// A text's length is known without writing it.
class DigitTexts {
public:
  DigitTexts(const Engineering& number, bool exponentForm) : number_(number) {
    usable_ = number.isPlain();
    if (!usable_)
      return;
    const double magnitude = std::fabs(number.mantissa());
    usable_ = magnitude >= 1.0 && magnitude < 1000.0;
    if (!usable_)
      return;
    negative_ = number.mantissa() < 0.0;
    power_ = magnitude < 10.0 ? 0 : magnitude < 100.0 ? 1 : 2;
    // magnitude = significand * 2^-shift, shift from 43 to 52; scaled by
    // 10^(16 - power) it has 17 integer digits, and the product of the
    // significand (53 bits) and 10^16 (54 bits) fits 128 bits.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    const std::uint64_t significand = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    constexpr std::uint64_t kScales[] = {10000000000000000u, 1000000000000000u, 100000000000000u};
    const unsigned __int128 scaled = static_cast<unsigned __int128>(significand) * kScales[power_];
    const unsigned __int128 fraction = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    tail_ = fraction == 0 ? Tail::None : fraction < half ? Tail::BelowHalf : fraction == half ? Tail::Half : Tail::AboveHalf;
    const auto whole = static_cast<std::uint64_t>(scaled >> shift);
    const auto high = static_cast<std::uint32_t>(whole / 100000000u);
    digits_[0] = static_cast<char>('0' + high / 100000000u);
    writeEightDigits(digits_ + 1, high % 100000000u);
    writeEightDigits(digits_ + 9, static_cast<std::uint32_t>(whole % 100000000u));
    nonzero_ = bytesOtherThan(digits_, '0') | bytesOtherThan(digits_ + 8, '0') << 8 | std::uint32_t(digits_[16] != '0') << 16;
    nonNine_ = bytesOtherThan(digits_, '9') | bytesOtherThan(digits_ + 8, '9') << 8 | std::uint32_t(digits_[16] != '9') << 16;
    suffix_ = &kSuffixes[exponentForm ? 1 : 0][static_cast<std::size_t>(number.exponent() - kLowestSuffixExponent) / 3];
  }

  // The digit count whose text, written in full with a point, fills
  // `width`: the most that fit unless trailing zeros are dropped.
  int fullCount(int width) const { return width - negative_ - static_cast<int>(suffix_->length) - 1; }

  // The length of the text of `digits` significant digits.
  std::size_t length(int digits) const {
    Rounding r;
    if (!round(digits, r)) {
      char text[kTextRoom];
      return number_.write(text, digits);
    }
    const int integers = r.power + 1;
    return static_cast<std::size_t>(negative_ + integers + (r.significant > integers ? 1 + r.significant - integers : 0)) +
           (r.carried ? suffix_[1] : *suffix_).length;
  }

  // Writes the text of `digits` significant digits into `out` (kTextRoom
  // characters); returns its length.
  std::size_t write(char* out, int digits) const {
    Rounding r;
    if (!round(digits, r))
      return number_.write(out, digits);
    // Whole blocks are copied (the digits after the count are never
    // written) so that no copy has a length to look at.
    char rounded[sizeof digits_];
    std::memcpy(rounded, digits_, sizeof rounded);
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
    std::memcpy(at, rounded, 3);
    at += integers;
    if (r.significant > integers) {
      *at++ = '.';
      std::memcpy(at, rounded + integers, 16);
      at += r.significant - integers;
    }
    const Suffix& suffix = r.carried ? suffix_[1] : *suffix_;
    std::memcpy(at, suffix.text, sizeof suffix.text);
    return static_cast<std::size_t>(at - out) + suffix.length;
  }

private:
  // The digit string rounded to a digit count: whether it rounds up, the
  // decimal power of its first digit and its digits without trailing zeros
  // (at least the integer ones), and whether it carried to the next exponent.
  struct Rounding {
    bool up = false;
    bool carried = false;
    int power = 0;
    int significant = 0;
  };

  // False where the text is the number's own to write.
  bool round(int digits, Rounding& r) const {
    if (!usable_ || digits < 3 || digits > 17)
      return false;
    if (digits < 17) {
      const char first = digits_[digits];
      const bool rest = (nonzero_ >> (digits + 1)) != 0 || tail_ != Tail::None;
      if (first == '5' && !rest)
        return false;
      r.up = first > '5' || (first == '5' && rest);
    } else {
      if (tail_ == Tail::Half)
        return false;
      r.up = tail_ == Tail::AboveHalf;
    }
    r.power = power_;
    int last = lastOf(nonzero_, digits);
    if (r.up) {
      // The last digit other than a nine goes up, the nines after it become zeros.
      last = lastOf(nonNine_, digits);
      if (last == 0) {
        last = 1;
        // 1000: a one of the next exponent (the nines are written as a one).
        if (++r.power > 2) {
          r.power = 0;
          r.carried = true;
        }
      }
    }
    r.significant = std::max(last, r.power + 1);
    return true;
  }

  // Bit k set where byte k of the eight at `at` is not `c`.
  static std::uint32_t bytesOtherThan(const char* at, char c) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kLow7 = 0x7f7f7f7f7f7f7f7fu;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word ^= kOnes * static_cast<unsigned char>(c);
    // The top bit of each byte: set where the byte is not zero.
    const std::uint64_t top = ((word & kLow7) + kLow7) | word;
    // Gathers the eight top bits, byte k's into bit k.
    return static_cast<std::uint32_t>((((top >> 7) & kOnes) * 0x0102040810204080u) >> 56);
  }

  // Of the first `count` digits, the count up to the last one whose bit is
  // set in `mask`; 0 when none is.
  static int lastOf(std::uint32_t mask, int count) {
    return std::bit_width(mask & ((std::uint32_t(1) << count) - 1));
  }

  // The digits after the 17th against half a unit of it.
  enum class Tail : unsigned char { None, BelowHalf, Half, AboveHalf };

  const Engineering& number_;
  char digits_[20] = {}; // 17 digits and room for whole-block copies
  Tail tail_ = Tail::None;
  std::uint32_t nonzero_ = 0; // bit k: digit k is not a zero
  std::uint32_t nonNine_ = 0; // bit k: digit k is not a nine
  // In kSuffixes (none until the digits are known); the next one is the
  // carried suffix.
  const Suffix* suffix_ = &kSuffixes[0][-kLowestSuffixExponent / 3];
  int power_ = 0;
  bool negative_ = false;
  bool usable_ = false;
};

// Appends the text of the most digits (17 down to 1) whose text fits in
// `width`, or of one digit when none fits; padded to `width` unless `trim`.
// From three digits up the text only grows with the digit count (the
// mantissa has at most three integer digits, so no exponent appears), which
// lets a bisection find the count, starting from the count that fills the
// width when every digit is written; below three the exponent form of "%g"
// may make fewer digits longer, so those are tried in turn.
void appendFitted(std::string& out, const DigitTexts& texts, int width, bool trim) {
  const auto fits = [&](int digits) { return static_cast<int>(texts.length(digits)) <= width; };
  int digits = 1;
  if (fits(17)) {
    digits = 17;
  } else {
    const int guess = std::clamp(texts.fullCount(width), 3, 16);
    int low = 0, high = 17; // fits(low) where low is 3 or more, not fits(high)
    if (fits(guess)) {
      low = guess;
      (guess + 1 < 17 && fits(guess + 1) ? low : high) = guess + 1;
    } else {
      high = guess;
      if (guess > 3 && fits(3))
        low = 3;
    }
    if (low >= 3) {
      while (high - low > 1) {
        const int middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
      }
      digits = low;
    } else if (fits(2)) {
      digits = 2;
    }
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
  std::string text;
  sp_AppendJSEng(text, value, digits, exponentForm);
  return YString(std::move(text));
}

void sp_AppendJSEng(std::string& out, double value, int digits, bool exponentForm) {
  const Engineering number(value, exponentForm);
  char text[kTextRoom];
  out.append(text, DigitTexts(number, exponentForm).write(text, digits));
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
