// The process-wide list of enrolled device loaders.
#include "platform/deviceloaders/LoaderList.h"

#include <algorithm>

LoaderList& LoaderList::instance() {
  // Never destroyed: static loaders unenrol during exit, in any order.
  static LoaderList* list = new LoaderList;
  return *list;
}

void LoaderList::enrol(DeviceLoader* loader) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  loaders_.push_back(loader);
}

void LoaderList::remove(DeviceLoader* loader) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  loaders_.erase(std::remove(loaders_.begin(), loaders_.end(), loader), loaders_.end());
}

bool LoaderList::contains(const DeviceLoader* loader) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end();
}

std::size_t LoaderList::size() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return loaders_.size();
}
