// A bounded history: records are added newest last and addressed by age
// (0 the oldest); before a record is added the oldest are dropped while more
// than 1024 are held, so at most 1025 stay.
#pragma once

#include <cstddef>
#include <deque>

template <class T>
class ConvergenceRing {
public:
  static constexpr std::size_t kBound = 1024;

  void add(T record) {
    while (records_.size() > kBound)
      records_.pop_front();
    records_.push_back(std::move(record));
  }
  std::size_t size() const { return records_.size(); }
  bool isEmpty() const { return records_.empty(); }
  const T& at(std::size_t age) const { return records_[age]; }
  T& at(std::size_t age) { return records_[age]; }
  const T& newest() const { return records_.back(); }

private:
  std::deque<T> records_;
};
