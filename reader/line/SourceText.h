// The text a netlist line was read as. Lines read one after another keep
// theirs end to end in shared blocks, so a line's original text costs no
// allocation of its own; a block lives while some line still refers to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/kelvar/YString.h"

class SourceText {
public:
  SourceText() = default;
  SourceText(std::string_view text);
  SourceText(const YString& text) : SourceText(text.view()) {}
  SourceText(const char* text) : SourceText(std::string_view(text ? text : "")) {}

  std::string_view view() const { return {c_str(), length_}; }
  // Zero-terminated.
  const char* c_str() const { return block_ ? block_.get() + offset_ : ""; }
  YString get() const { return YString(view()); }
  bool isEmpty() const { return length_ == 0; }

  friend bool operator==(const SourceText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SourceText& a, const char* b) { return a.view() == std::string_view(b); }

private:
  std::shared_ptr<const char[]> block_;
  std::uint32_t offset_ = 0;
  std::uint32_t length_ = 0;
};
