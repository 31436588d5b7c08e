// Processor counts from sysconf and /proc/cpuinfo.
#include "platform/support/ProcessorCount.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The value after the colon of a "key : value" line, when the key matches.
bool fieldValue(const std::string& line, const char* key, int* value) {
  // The key is matched as a prefix, so a line shorter than the key fails here too.
  if (line.compare(0, std::char_traits<char>::length(key), key) != 0)
    return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos)
    return false;
  // stoi skips the blanks after the colon and throws when no number follows or it does not fit an
  // int; the line then counts as no match and *value stays as it was.
  try {
    *value = std::stoi(line.substr(colon + 1));
  } catch (...) {
    return false;
  }
  return true;
}

} // namespace

int sp_GetNumCores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int sp_CountPhysicalCores(const char* cpuinfoText) {
  std::istringstream in(cpuinfoText ? cpuinfoText : "");
  std::set<std::pair<int, int>> cores;
  int package = 0;
  int core = -1;
  std::string line;
  // Hyper-threads repeat their core's pair and the set keeps it once: (0,0), (0,1), (0,0), (0,1)
  // give 2. A block without a core id adds nothing.
  auto flush = [&] {
    if (core >= 0)
      cores.insert({package, core});
    package = 0;
    core = -1;
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      flush();
      continue;
    }
    int value = 0;
    if (fieldValue(line, "physical id", &value))
      package = value;
    else if (fieldValue(line, "core id", &value))
      core = value;
  }
  // The last block may end without a blank line; after one, core is -1 and this adds nothing.
  flush();
  return static_cast<int>(cores.size());
}

int sp_GetNumPhysicalProcessors() {
  std::ifstream file("/proc/cpuinfo");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int physical = sp_CountPhysicalCores(text.c_str());
  return physical > 0 ? physical : sp_GetNumCores();
}
