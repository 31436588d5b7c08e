// Growable vector with 16-byte aligned storage (80-bit and binary128 cells need
// it) whose growth zero-fills and whose allocation failure throws MemoryException.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/support/AlignedMemory.h"
#include "platform/support/MemoryException.h"
#include "platform/support/TypeName.h"

// Manages one raw aligned block in which the first size_ slots hold live objects and the slots up
// to capacity_ are unconstructed memory. Elements are therefore built with placement new and
// destroyed by explicit destructor calls. Growth from reserve, resize and emplace_back ends in
// allocPrim, which moves the elements to a new block, so pointers, references and iterators into
// the old one become invalid.
template <class T>
class YVector {
  static constexpr std::size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;

public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  YVector() = default;
  explicit YVector(std::size_t n) { resize(n); }
  YVector(std::initializer_list<T> init) {
    reserve(init.size());
    for (const T& v : init)
      push_back(v);
  }
  YVector(const YVector& other) {
    // Reserving first means the pushes below never reallocate.
    reserve(other.size_);
    for (const T& v : other)
      push_back(v);
  }
  YVector(YVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  // The by-value parameter is already a copy or a moved-from source, so swapping is enough: the
  // old elements die with the parameter, and self-assignment needs no test.
  YVector& operator=(YVector other) noexcept {
    swap(other);
    return *this;
  }
  ~YVector() {
    clear();
    sp_FreeAlign(data_);
  }

  void swap(YVector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // Grows to at least n elements of capacity; existing elements move over.
  void reserve(std::size_t n) {
    if (n > capacity_)
      allocPrim(n);
  }

  // New elements are value-initialised (zero for arithmetic types).
  void resize(std::size_t n) {
    if (n > capacity_)
      allocPrim(growTo(n));
    // At most one of the two loops runs: the first builds slots when growing, the second destroys
    // them when shrinking. Shrinking keeps the capacity.
    for (std::size_t i = size_; i < n; ++i)
      new (data_ + i) T();
    for (std::size_t i = n; i < size_; ++i)
      data_[i].~T();
    size_ = n;
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ == capacity_) {
      T copy(std::forward<A>(args)...); // the argument may live inside this vector
      allocPrim(growTo(size_ + 1));
      return *new (data_ + size_++) T(std::move(copy));
    }
    return *new (data_ + size_++) T(std::forward<A>(args)...);
  }
  // Needs a non-empty vector, since size_ is unsigned and would wrap below zero.
  void pop_back() { data_[--size_].~T(); }

  void clear() {
    for (std::size_t i = 0; i < size_; ++i)
      data_[i].~T();
    size_ = 0;
  }

private:
  // Doubling keeps repeated pushes cheap: capacities run 1, 2, 4, 8. A larger request wins: from
  // capacity 3, resize(100) allocates exactly 100.
  std::size_t growTo(std::size_t n) const {
    const std::size_t doubled = capacity_ * 2;
    return doubled > n ? doubled : n;
  }

  void allocPrim(std::size_t n) {
    // Tested by division because n * sizeof(T) itself could wrap round to a small size and yield a
    // block that is too short.
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
      sp_ThrowVectorAllocFailure(sp_TypeName<T>());
    T* block = static_cast<T*>(sp_MallocAlign(n * sizeof(T), kAlign));
    // Nothing has been changed yet, so a failure leaves the old block and its elements intact.
    if (!block)
      sp_ThrowVectorAllocFailure(sp_TypeName<T>());
    if constexpr (std::is_trivially_copyable_v<T>) {
      // An empty vector may have a null data_, which memcpy must not be given even for zero bytes.
      if (size_)
        std::memcpy(static_cast<void*>(block), data_, size_ * sizeof(T));
    } else {
      for (std::size_t i = 0; i < size_; ++i) {
        new (block + i) T(std::move(data_[i]));
        // Each source is destroyed right after its move, as the old block is later freed without
        // running destructors.
        data_[i].~T();
      }
    }
    sp_FreeAlign(data_);
    data_ = block;
    capacity_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
