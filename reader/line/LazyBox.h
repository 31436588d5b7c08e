// A value most netlist lines never need, kept behind a pointer that stays
// null until the value is first made: a line without it costs one word.
// Copies copy the value.
#pragma once

#include <memory>

template <class T> class LazyBox {
public:
  LazyBox() = default;
  LazyBox(const LazyBox& other) : value_(copyOf(other)) {}
  LazyBox& operator=(const LazyBox& other) {
    if (this != &other)
      value_ = copyOf(other);
    return *this;
  }
  LazyBox(LazyBox&&) noexcept = default;
  LazyBox& operator=(LazyBox&&) noexcept = default;

  // The value, or null when none has been made.
  const T* get() const { return value_.get(); }
  T* get() { return value_.get(); }
  // The value, made empty on first use.
  T& make() {
    if (!value_)
      value_ = std::make_unique<T>();
    return *value_;
  }

private:
  static std::unique_ptr<T> copyOf(const LazyBox& other) {
    return other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
  }

  std::unique_ptr<T> value_;
};
