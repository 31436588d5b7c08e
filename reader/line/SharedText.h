// A text that many lines carry unchanged, such as the name and path of the
// file they were read from: copies share one stored text instead of each
// holding its own, and a copy is one pointer to the text and its use count.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/support/YString.h"

class SharedText {
public:
  SharedText() = default;
  SharedText(const YString& text) : stored_(text.isEmpty() ? nullptr : new Stored(text)) {}
  SharedText(const char* text) : SharedText(YString(text)) {}
  SharedText(const SharedText& other) noexcept : stored_(other.stored_) {
    if (stored_)
      stored_->uses.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept : stored_(std::exchange(other.stored_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(stored_, other.stored_);
    return *this;
  }
  ~SharedText() {
    if (stored_ && stored_->uses.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete stored_;
  }

  const YString& get() const { return stored_ ? stored_->text : empty(); }
  operator const YString&() const { return get(); }
  const char* c_str() const { return get().c_str(); }
  const std::string& str() const { return get().str(); }
  std::string_view view() const { return get().view(); }
  bool isEmpty() const { return !stored_; }

  friend bool operator==(const SharedText& a, const char* b) { return a.get() == b; }
  friend bool operator==(const SharedText& a, const YString& b) { return a.get() == b; }

private:
  struct Stored {
    explicit Stored(const YString& value) : text(value) {}
    std::atomic<std::int32_t> uses{1};
    const YString text;
  };

  static const YString& empty() {
    static const YString none;
    return none;
  }

  Stored* stored_ = nullptr;
};
