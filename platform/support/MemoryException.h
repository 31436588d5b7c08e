// The exception that every container of the support library throws when
// memory is exhausted; caught at analysis level and reported with its text.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/support/TypeName.h"

class MemoryException : public std::exception {
public:
  // `detail` names where the failure was detected, e.g.
  // "Detected in YVector<double>::allocPrim".
  explicit MemoryException(std::string detail);

  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& detail() const { return detail_; }

private:
  std::string detail_;
  std::string text_;
};

// Throws the MemoryException of a failed allocation in
// `container`<`typeName`>::`operation`.
[[noreturn]] void sp_ThrowAllocFailure(const char* container, const char* typeName, const char* operation);

// Throws the MemoryException of a failed YVector allocation of `typeName`.
[[noreturn]] void sp_ThrowVectorAllocFailure(const char* typeName);

// Runs `allocate`; memory exhausted inside it becomes the MemoryException of
// `container`<T>::`operation`, so containers over the standard library fail
// the way YVector does.
template <class T, class F>
decltype(auto) sp_AllocateOrThrow(const char* container, const char* operation, F&& allocate) {
  try {
    return std::forward<F>(allocate)();
  } catch (const std::bad_alloc&) {
    sp_ThrowAllocFailure(container, sp_TypeName<T>(), operation);
  }
}
