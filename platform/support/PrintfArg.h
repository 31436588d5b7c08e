// Printf-style formatting with typed arguments: messages are built from a
// format and a list of PrintfArg values, so no argument is read unchecked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/support/YString.h"

class PrintfArg {
public:
  enum Kind : int { Int = 0, Double = 1, String = 2, Pointer = 3, LongDouble = 4, Empty = 5 };

  PrintfArg() = default; // empty: pads argument positions a caller does not fill
  PrintfArg(int v) : kind_(Int), int_(v) {}
  PrintfArg(unsigned v) : kind_(Int), int_(v) {}
  PrintfArg(long v) : kind_(Int), int_(v) {}
  PrintfArg(unsigned long v) : kind_(Int), int_(static_cast<std::int64_t>(v)) {}
  PrintfArg(long long v) : kind_(Int), int_(v) {}
  PrintfArg(unsigned long long v) : kind_(Int), int_(static_cast<std::int64_t>(v)) {}
  PrintfArg(double v) : kind_(Double), double_(v) {}
  PrintfArg(long double v) : kind_(LongDouble), longDouble_(v) {}
  PrintfArg(const char* s) : kind_(String), text_(s ? s : ""), isNull_(s == nullptr) {}
  PrintfArg(std::string_view s) : kind_(String), text_(s) {}
  PrintfArg(const std::string& s) : kind_(String), text_(s) {}
  PrintfArg(const YString& s) : kind_(String), text_(s.str()) {}
  PrintfArg(const void* p) : kind_(Pointer), pointer_(p) {}

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Empty; }
  std::int64_t asInt() const;
  long double asReal() const;
  const std::string& text() const { return text_; }
  bool isNullText() const { return isNull_; }
  const void* pointer() const { return pointer_; }

private:
  Kind kind_ = Empty;
  std::int64_t int_ = 0;
  double double_ = 0;
  long double longDouble_ = 0;
  std::string text_;
  bool isNull_ = false;
  const void* pointer_ = nullptr;
};

class PrintfBuf {
public:
  // Formats `format` with the standard printf conversions. Arguments are taken
  // in order; a missing or empty argument formats as nothing for "%s" and as
  // zero for numbers. "%%" is a percent sign.
  static std::string printf(std::string_view format, std::initializer_list<PrintfArg> args);
  static std::string printf(std::string_view format, const PrintfArg* args, std::size_t count);
};
