// Reference-counted handle: copies share the object, the last one deletes it.
#pragma once

#include <memory>
#include <utility>

#include "platform/support/MemoryException.h"

template <class T>
class YRef {
public:
  YRef() = default;
  // Takes ownership; when the handle cannot be made the object is deleted.
  explicit YRef(T* object)
      : object_(sp_AllocateOrThrow<T>("YRef", "YRef", [object] { return std::shared_ptr<T>(object); })) {}
  template <class U>
  YRef(const YRef<U>& other) : object_(other.shared()) {}

  template <class... A>
  static YRef make(A&&... args) {
    YRef ref;
    ref.object_ =
        sp_AllocateOrThrow<T>("YRef", "make", [&] { return std::make_shared<T>(std::forward<A>(args)...); });
    return ref;
  }

  // A handle that does not own the object: for callers that must pass a
  // handle to an object whose lifetime they manage themselves.
  static YRef unowned(T* object) {
    YRef ref;
    ref.object_ = std::shared_ptr<T>(object, [](T*) {});
    return ref;
  }

  T* get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  T& operator*() const { return *object_; }
  bool isNull() const { return !object_; }
  explicit operator bool() const { return static_cast<bool>(object_); }
  long refCount() const { return object_.use_count(); }
  void release() { object_.reset(); }
  const std::shared_ptr<T>& shared() const { return object_; }

  friend bool operator==(const YRef& a, const YRef& b) { return a.object_ == b.object_; }

private:
  std::shared_ptr<T> object_;
};
