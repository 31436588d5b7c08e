// Insertion and removal by position in the untyped pointer list.
#include "platform/support/YArrayData.h"

// Keeps the pointers contiguous and in order by shifting the items behind the affected position
// one place at a time.
void YArrayData::addDataAt(std::size_t index, void* item) {
  if (index >= items_.size()) {
    items_.push_back(item);
    return;
  }
  items_.push_back(nullptr);
  // Runs from the back, so each item is copied before its slot is overwritten; going forward would
  // repeat one item.
  for (std::size_t i = items_.size() - 1; i > index; --i)
    items_[i] = items_[i - 1];
  items_[index] = item;
}

void* YArrayData::removeDataItemAt(std::size_t index) {
  if (index >= items_.size())
    return nullptr;
  void* removed = items_[index];
  for (std::size_t i = index; i + 1 < items_.size(); ++i)
    items_[i] = items_[i + 1];
  items_.pop_back();
  return removed;
}

long YArrayData::indexOf(const void* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item)
      return static_cast<long>(i);
  return -1;
}
