// Last-in first-out stack.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/support/MemoryException.h"

// Stores the items in a vector whose end is the top of the stack, so pushing and popping leave the
// items below in place. Both push forms report failed growth through sp_AllocateOrThrow. pop and
// top require a stack that is not empty.
template <class T>
class YStack {
public:
  void push(const T& item) { sp_AllocateOrThrow<T>("YStack", "push", [&] { items_.push_back(item); }); }
  void push(T&& item) { sp_AllocateOrThrow<T>("YStack", "push", [&] { items_.push_back(std::move(item)); }); }
  T pop() {
    assert(!items_.empty());
    // The item is moved out first because pop_back destroys its slot.
    T top = std::move(items_.back());
    items_.pop_back();
    return top;
  }
  // The reference lasts until the item is popped or a push makes the vector reallocate.
  T& top() {
    assert(!items_.empty());
    return items_.back();
  }
  std::size_t size() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  void clear() { items_.clear(); }

private:
  std::vector<T> items_;
};
