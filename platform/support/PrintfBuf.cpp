// The formatter behind PrintfBuf: walks the format, hands each conversion with
// its flags, width and precision to snprintf with an argument of matching type.
#include "platform/support/PrintfArg.h"

#include <cstdio>
#include <vector>

// Builds text from a format and typed arguments, one conversion at a time. The loop in printf
// copies plain text, gathers flags, width and precision into a spec, takes the next argument and
// lets appendFormatted add the result. asInt and asReal first convert the argument to the type
// that the finished spec names, so an argument of another kind is converted and not misread; text
// counts as zero.
std::int64_t PrintfArg::asInt() const {
  switch (kind_) {
  case Int: return int_;
  case Double: return static_cast<std::int64_t>(double_);
  case LongDouble: return static_cast<std::int64_t>(longDouble_);
  case Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer_));
  default: return 0;
  }
}

// Lets "%f" take an integer: 3 prints as 3.000000. Text, pointers and empty arguments give zero.
long double PrintfArg::asReal() const {
  switch (kind_) {
  case Int: return static_cast<long double>(int_);
  case Double: return double_;
  case LongDouble: return longDouble_;
  default: return 0;
  }
}

namespace {

// The value goes through C varargs, so V must be exactly the type that the spec's length modifier
// and conversion letter name.
template <class V>
void appendFormatted(std::string& out, const std::string& spec, V value) {
  char small[128];
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0)
    return;
  // snprintf returns the full length without the terminating zero, so a result of 128 characters
  // no longer fits and is formatted again in a buffer of 129.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool isLengthChar(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't' || c == 'I';
}

} // namespace

std::string PrintfBuf::printf(std::string_view format, std::initializer_list<PrintfArg> args) {
  return printf(format, args.begin(), args.size());
}

std::string PrintfBuf::printf(std::string_view format, const PrintfArg* args, std::size_t count) {
  // Static, so that take can return a reference to it once the arguments run out.
  static const PrintfArg empty;
  std::size_t next = 0;
  // Stars draw from the same sequence ahead of the value: "%*d" with 5 and 42 uses 5 as the width
  // and prints 42 after three spaces.
  auto take = [&]() -> const PrintfArg& { return next < count ? args[next++] : empty; };

  std::string out;
  out.reserve(format.size() + 16);
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // Collect flags, width and precision; '*' takes an integer argument.
    std::string spec = "%";
    std::size_t j = i + 1;
    while (j < format.size() && isFlag(format[j]))
      spec += format[j++];
    // A negative '*' width left-justifies; a negative '*' precision counts as
    // none, as in C.
    auto numberOrStar = [&](bool precision) {
      if (j < format.size() && format[j] == '*') {
        const std::int64_t value = take().asInt();
        if (!precision || value >= 0) {
          if (precision)
            spec += '.';
          // A width of -5 is added as "-5", which snprintf reads as the '-' flag and width 5.
          spec += std::to_string(value);
        }
        ++j;
      } else {
        // The point is kept even without digits, since "%.f" means precision zero and not the
        // default of six.
        if (precision)
          spec += '.';
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
          spec += format[j++];
      }
    };
    numberOrStar(false);
    if (j < format.size() && format[j] == '.') {
      ++j;
      numberOrStar(true);
    }
    // Length modifiers are dropped: the argument's own kind decides the C type.
    while (j < format.size() && isLengthChar(format[j])) {
      // Skipped as a whole, or the '6' of "I64" would be taken for the conversion letter.
      if (format[j] == 'I' && format.substr(j, 3) == "I64")
        j += 3;
      else
        ++j;
    }
    // The format ended inside a conversion, so its text is copied as written.
    if (j >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    const char conv = format[j++];
    i = j;
    // Taken before the letter is looked at, so an unknown conversion uses up an argument too.
    const PrintfArg& arg = take();
    switch (conv) {
    case 'd':
    case 'i':
      appendFormatted(out, spec + "lld", static_cast<long long>(arg.asInt()));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      // Integers are held in 64 bits, so "%x" of the int -1 gives sixteen f digits.
      appendFormatted(out, spec + "ll" + conv, static_cast<unsigned long long>(arg.asInt()));
      break;
    case 'c':
      appendFormatted(out, spec + 'c', static_cast<int>(arg.asInt()));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      // A double widens to long double without loss, so one 'L' form serves both kinds.
      appendFormatted(out, spec + 'L' + conv, arg.asReal());
      break;
    case 's':
      // A number given to "%s" is printed as a number, without the spec's width: "%5s" with 42
      // gives "42".
      if (arg.kind() == PrintfArg::String || arg.isEmpty())
        appendFormatted(out, spec + 's', arg.text().c_str());
      else if (arg.kind() == PrintfArg::Int)
        appendFormatted(out, std::string("%lld"), static_cast<long long>(arg.asInt()));
      else
        appendFormatted(out, std::string("%Lg"), arg.asReal());
      break;
    case 'p':
      appendFormatted(out, spec + 'p', arg.pointer());
      break;
    default: // unknown conversion: keep the text as written
      out.append(spec);
      out += conv;
      break;
    }
  }
  return out;
}
