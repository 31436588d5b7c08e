// How much of the calling thread's stack is left, and the guard that every
// recursive walk of an expression tree calls so that a deep expression stops
// with an error instead of overrunning the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Thrown by a tree walk that runs short of stack (code 8).
class StackOverflowException : public std::runtime_error {
public:
  StackOverflowException() : std::runtime_error("Stack overflow occured") {}
  std::int32_t code() const { return 8; }
};

// The message that the entry points of the expression engine report when a
// walk ran short of stack or an expression grew past its size limit.
inline constexpr const char* ExpressionTooLarge = "Expression too large";

// Stack a walk keeps in reserve below its own frame.
inline constexpr std::size_t MinimumExpressionStack = 100000;

namespace stack_space_detail {
// Low end of the calling thread's stack; 0 until looked up (constant-
// initialised, so reading it costs no initialisation check).
extern constinit thread_local std::uintptr_t stackLowEnd;
std::uintptr_t lookUpStackLowEnd();
} // namespace stack_space_detail

inline std::size_t stackBytesLeft() {
  std::uintptr_t low = stack_space_detail::stackLowEnd;
  if (low == 0)
    low = stack_space_detail::lookUpStackLowEnd();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (low == UINTPTR_MAX)
    return SIZE_MAX; // bounds unknown: no limit
  return here > low ? here - low : 0;
}

// Throws StackOverflowException when fewer than MinimumExpressionStack bytes
// of stack are left.
inline void guardExpressionStack() {
  if (stackBytesLeft() < MinimumExpressionStack)
    throw StackOverflowException();
}
