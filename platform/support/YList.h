// Doubly linked list with appending, prepending and removal of elements.
#pragma once

#include <cstddef>
#include <list>
#include <utility>

#include "platform/support/MemoryException.h"

// Wraps std::list so that every insertion passes through guard, which hands it to
// sp_AllocateOrThrow with the class and operation names. Elements live in nodes of their own, so
// the references returned by add and addHead stay valid until that element is removed.
template <class T>
class YList {
public:
  using iterator = typename std::list<T>::iterator;
  using const_iterator = typename std::list<T>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }

  // Appends a copy.
  T& add(const T& item) { return guard("add", [&]() -> T& { return items_.emplace_back(item); }); }
  T& add(T&& item) { return guard("add", [&]() -> T& { return items_.emplace_back(std::move(item)); }); }
  // Prepends a copy.
  T& addHead(const T& item) { return guard("addHead", [&]() -> T& { return items_.emplace_front(item); }); }
  T& addHead(T&& item) { return guard("addHead", [&]() -> T& { return items_.emplace_front(std::move(item)); }); }

  // Needs a non-empty list, as does last(); neither checks.
  T& first() { return items_.front(); }
  T& last() { return items_.back(); }
  // Returns the iterator after the removed element; a loop that erases must continue from it,
  // because `it` is no longer valid.
  iterator erase(iterator it) { return items_.erase(it); }
  // Removes every element equal to `item`; returns how many went.
  std::size_t remove(const T& item) { return items_.remove(item); }
  void clear() { items_.clear(); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

private:
  template <class F>
  T& guard(const char* operation, F&& insert) {
    return sp_AllocateOrThrow<T>("YList", operation, std::forward<F>(insert));
  }

  std::list<T> items_;
};
