// A matrix element location, as the element reservation counts them and the
// batched elements list their matrix positions.
#pragma once

#include <cstdint>

struct ElementLoc {
  std::int32_t row = 0;
  std::int32_t column = 0;
  bool flag = false; // not used by the reservation
};
