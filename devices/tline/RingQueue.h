// A first-in-first-out ring that doubles when full and never drops an
// element; positions outside it read as a zeroed element.
#pragma once

#include <cassert>
#include <cstddef>

#include "platform/support/YVector.h"

template <class T> class RingQueue {
public:
  explicit RingQueue(std::size_t capacity = 50) : items_(capacity) { assert(capacity > 0); }

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return items_.size(); }
  bool empty() const { return count_ == 0; }

  // Element i counted from the oldest.
  const T& at(std::size_t i) const { return i < count_ ? items_[wrap(head_ + i)] : zero_; }
  T& at(std::size_t i) { return i < count_ ? items_[wrap(head_ + i)] : zero_; }
  const T& newest() const { return at(count_ - 1); }

  void pushBack(const T& item) {
    if (count_ == items_.size()) {
      const std::size_t old = items_.size();
      items_.resize(2 * old);
      // The part from the head to the old end moves to the new end, so that
      // the order survives the wrap.
      if (head_ != 0) {
        for (std::size_t k = old; k-- > head_;)
          items_[k + old] = items_[k];
        head_ += old;
      }
    }
    items_[wrap(head_ + count_)] = item;
    ++count_;
  }

  T popFront() {
    if (count_ == 0)
      return zero_;
    const T item = items_[head_];
    head_ = wrap(head_ + 1);
    --count_;
    return item;
  }

  void clear() {
    head_ = 0;
    count_ = 0;
  }

private:
  std::size_t wrap(std::size_t i) const { return i >= items_.size() ? i - items_.size() : i; }

  YVector<T> items_;
  T zero_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};
