// The text a netlist line was read as. Lines read one after another keep
// theirs end to end in shared blocks, so a line's original text costs no
// allocation of its own; a block lives while some line still refers to it.
// The block carries its own use count, so a text is one pointer and two
// 32-bit numbers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/support/YString.h"

class SourceText {
public:
  SourceText() = default;
  SourceText(std::string_view text);
  SourceText(const YString& text) : SourceText(text.view()) {}
  SourceText(const char* text) : SourceText(std::string_view(text ? text : "")) {}
  SourceText(const SourceText& other) noexcept : block_(other.block_), offset_(other.offset_), length_(other.length_) {
    retain(block_);
  }
  SourceText(SourceText&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), offset_(std::exchange(other.offset_, 0)),
        length_(std::exchange(other.length_, 0)) {}
  SourceText& operator=(SourceText other) noexcept {
    std::swap(block_, other.block_);
    std::swap(offset_, other.offset_);
    std::swap(length_, other.length_);
    return *this;
  }
  ~SourceText() { release(block_); }

  std::string_view view() const { return {c_str(), length_}; }
  // Zero-terminated.
  const char* c_str() const { return block_ ? block_->characters() + offset_ : ""; }
  YString get() const { return YString(view()); }
  bool isEmpty() const { return length_ == 0; }

  friend bool operator==(const SourceText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SourceText& a, const char* b) { return a.view() == std::string_view(b); }

  // A block of texts: its use count, then its characters.
  struct Block {
    std::atomic<std::int64_t> uses{1};
    char* characters() { return reinterpret_cast<char*>(this + 1); }
    // A block of `capacity` characters with one use.
    static Block* create(std::size_t capacity);
  };
  static void retain(Block* block) {
    if (block)
      block->uses.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Block* block);

private:
  Block* block_ = nullptr;
  std::uint32_t offset_ = 0;
  std::uint32_t length_ = 0;
};
