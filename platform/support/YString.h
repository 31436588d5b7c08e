// Owned text with case-insensitive hashing and name comparison, as the
// simulator compares names, keywords and option values without regard to case.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Case-insensitive hash of a text (FNV-1a over lower-cased bytes).
unsigned sp_HashValue(const char* text);
unsigned sp_HashValue(std::string_view text);

// Case-insensitive comparison helpers shared by every name lookup.
bool sp_EqualNoCase(std::string_view a, std::string_view b);
int sp_CompareNoCase(std::string_view a, std::string_view b);

class TempString;

class YString {
public:
  YString() = default;
  YString(const char* text) : text_(text ? text : "") {}
  YString(std::string text) : text_(std::move(text)) {}
  YString(std::string_view text) : text_(text) {}
  explicit YString(int value);
  explicit YString(double value);

  const char* c_str() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  std::size_t length() const { return text_.size(); }
  bool isEmpty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }

  unsigned hashValue() const { return sp_HashValue(text_); }
  bool equalsNoCase(std::string_view other) const { return sp_EqualNoCase(text_, other); }

  TempString concat(std::string_view other) const;
  YString& operator+=(std::string_view other) { text_ += other; return *this; }
  YString& operator+=(char c) { text_ += c; return *this; }

  friend bool operator==(const YString& a, const YString& b) { return a.text_ == b.text_; }
  friend bool operator==(const YString& a, const char* b) { return a.text_ == (b ? b : ""); }
  friend auto operator<=>(const YString& a, const YString& b) { return a.text_ <=> b.text_; }

private:
  std::string text_;
};

// The result of joining texts; a YString of its own.
class TempString : public YString {
public:
  using YString::YString;
};

// Functors for hash containers keyed by names that ignore case.
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return sp_HashValue(s); }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return sp_EqualNoCase(a, b); }
};
