// Untyped growable list of pointers with insertion and removal by position.
#pragma once

#include <cassert>
#include <cstddef>

#include "platform/support/YVector.h"

class YArrayData {
public:
  std::size_t size() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  void* at(std::size_t index) const {
    assert(index < items_.size());
    return items_[index];
  }
  void* operator[](std::size_t index) const { return at(index); }

  void add(void* item) { items_.push_back(item); }
  // Inserts before `index`; an index at or past the end appends.
  void addDataAt(std::size_t index, void* item);
  // Removes the item at `index` and returns it; null when out of range.
  void* removeDataItemAt(std::size_t index);
  // Position of the first item equal to `item`, or -1.
  long indexOf(const void* item) const;
  void clear() { items_.clear(); }

private:
  YVector<void*> items_;
};
