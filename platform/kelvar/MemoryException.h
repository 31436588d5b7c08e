// The exception that every container of the support library throws when
// memory is exhausted; caught at analysis level and reported with its text.
#pragma once

#include <exception>
#include <string>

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

// Throws the MemoryException of a failed YVector allocation of `typeName`.
[[noreturn]] void sp_ThrowVectorAllocFailure(const char* typeName);
