// The process-wide list of enrolled device loaders, locked, in enrolment order.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

class DeviceLoader;

class LoaderList {
public:
  static LoaderList& instance();

  void enrol(DeviceLoader* loader);
  void remove(DeviceLoader* loader);
  bool contains(const DeviceLoader* loader) const;
  std::size_t size() const;

  // Runs `visit` for every loader while holding the lock, so that no loader is
  // removed (its library unloaded) during the walk.
  template <class F>
  void forEach(F&& visit) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (std::size_t i = 0; i < loaders_.size(); ++i)
      visit(*loaders_[i]);
  }

private:
  mutable std::recursive_mutex mutex_;
  std::vector<DeviceLoader*> loaders_;
};
