// The base of the simulator's named exceptions: a kind name and a message,
// so that an analysis can report any of them in one form.
#pragma once

#include <exception>

class QzException : public std::exception {
public:
  // The exception kind, such as "OsException".
  virtual const char* name() const noexcept = 0;
};
