// The record describing one port of an instance (answered by a device's
// DEVportInfo) or one terminal of a device type: a port stands for `size`
// terminals, a vector port for two or more.
#pragma once

#include <cstdint>

struct MIFportInfo {
  const char* name = nullptr;
  const char* secondName = nullptr; // the node kind text of the terminal
  std::int32_t kind = 0;            // for code-model connections: 1 input, 2 output, 0 otherwise
  std::int32_t size = 0;
};
