// A text that many lines carry unchanged, such as the name and path of the
// file they were read from: copies share one stored text instead of each
// holding its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/kelvar/YString.h"

class SharedText {
public:
  SharedText() = default;
  SharedText(const YString& text) : text_(text.isEmpty() ? nullptr : std::make_shared<const YString>(text)) {}
  SharedText(const char* text) : SharedText(YString(text)) {}

  const YString& get() const { return text_ ? *text_ : empty(); }
  operator const YString&() const { return get(); }
  const char* c_str() const { return get().c_str(); }
  const std::string& str() const { return get().str(); }
  std::string_view view() const { return get().view(); }
  bool isEmpty() const { return !text_; }

  friend bool operator==(const SharedText& a, const char* b) { return a.get() == b; }
  friend bool operator==(const SharedText& a, const YString& b) { return a.get() == b; }

private:
  static const YString& empty() {
    static const YString none;
    return none;
  }

  std::shared_ptr<const YString> text_;
};
