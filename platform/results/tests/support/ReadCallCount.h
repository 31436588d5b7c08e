// Counts the read system calls this process has made, for tests that check
// data on file is read back once.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline std::uint64_t readCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t count = 0;
  while (io >> key >> count)
    if (key == "syscr:")
      return count;
  return 0;
}
