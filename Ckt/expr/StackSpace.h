// How much of the calling thread's stack is left, so that deep recursions can
// stop with an error instead of overrunning the stack.
#pragma once

#include <cstddef>

std::size_t stackBytesLeft();
