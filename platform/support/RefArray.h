// Shared vector body for parameter values: handles share one element array and
// the last handle to go frees it.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <utility>

#include "platform/support/MemoryException.h"

// Handles point to one heap body that holds the element array, its length and an atomic count of
// handles. Copying a handle adds to the count, moving passes the body on and leaves the source
// empty, and release() frees array and body when the count runs out. Elements are shared, not
// copied on write: a change through one handle shows in all the others.
template <class T>
class RefArray {
public:
  RefArray() = default;
  // A fresh body of `count` value-initialised elements.
  explicit RefArray(std::size_t count) {
    T* elements = sp_AllocateOrThrow<T>("RefArray", "RefArray", [count] { return new T[count](); });
    // The array has no owner until the body exists, so a failed body allocation must free it here.
    try {
      body_ = sp_AllocateOrThrow<T>("RefArray", "RefArray", [&] { return new Body{elements, count, 1}; });
    } catch (...) {
      delete[] elements;
      throw;
    }
  }
  RefArray(const RefArray& other) : body_(other.body_) { retain(); }
  RefArray(RefArray&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  RefArray& operator=(const RefArray& other) {
    // The old body leaves with the temporary, after the new one is retained, so self-assignment
    // cannot free the elements.
    RefArray copy(other);
    std::swap(body_, copy.body_);
    return *this;
  }
  RefArray& operator=(RefArray&& other) noexcept {
    RefArray moved(std::move(other));
    std::swap(body_, moved.body_);
    return *this;
  }
  ~RefArray() { release(); }

  bool isNull() const { return body_ == nullptr; }
  std::size_t size() const { return body_ ? body_->count : 0; }
  T* data() const { return body_ ? body_->elements : nullptr; }
  T& operator[](std::size_t i) const {
    assert(body_ && i < body_->count);
    return body_->elements[i];
  }
  // Number of handles sharing the body (0 for an empty handle).
  long useCount() const { return body_ ? body_->references.load() : 0; }
  bool sharesBodyWith(const RefArray& other) const { return body_ == other.body_; }
  void reset() {
    release();
    body_ = nullptr;
  }

private:
  struct Body {
    T* elements;
    std::size_t count;
    std::atomic<long> references;
  };

  void retain() {
    if (body_)
      body_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last handle. The
    // acquire-release order makes writes through the other handles visible before the delete.
    if (body_ && body_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete[] body_->elements;
      delete body_;
    }
  }

  Body* body_ = nullptr;
};
