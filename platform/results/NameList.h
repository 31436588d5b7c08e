// Names kept end to end in one run of characters, each found by where it
// ends and followed by a null character (so that it can be handed on as a C
// text): a list of a million vector names costs their characters and five
// bytes a name, rather than a string object each.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NameList {
public:
  // Room for `names` more names of `chars` characters in all.
  void reserve(std::size_t names, std::size_t chars) {
    ends_.reserve(ends_.size() + names);
    chars_.reserve(chars_.size() + chars + names);
  }
  void add(std::string_view name) {
    chars_.append(name);
    assert(chars_.size() < UINT32_MAX);
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
    chars_.push_back('\0');
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const { return std::string_view(text(i), ends_[i] - begin(i)); }
  // Name `i` as a null-terminated text, valid until the list changes.
  const char* text(std::size_t i) const { return chars_.data() + begin(i); }
  void clear() {
    chars_.clear();
    ends_.clear();
  }

private:
  std::uint32_t begin(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1] + 1; }

  std::string chars_;
  std::vector<std::uint32_t> ends_; // per name: the position of the null after it
};
