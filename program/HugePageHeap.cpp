#include "program/HugePageHeap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb";

bool namesLargeFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (::stat(argv[i], &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kHugePageNetlistBytes)
      return true;
  }
  return false;
}

// "always" needs no request and "never" grants none.
bool hugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  return text.find("[madvise]") != std::string::npos;
}

} // namespace

void restartWithHugePageHeapForLargeNetlists(int argc, char** argv) {
  const char* given = std::getenv(kTunables);
  if ((given && std::strstr(given, kHugePageTunable)) || !namesLargeFile(argc, argv) || !hugePagesOnRequest())
    return;
  const std::string tunables = given ? given : "";
  std::string value = tunables.empty() ? std::string() : tunables + ":";
  value += kHugePageTunable;
  value += "=1";
  if (::setenv(kTunables, value.c_str(), 1) != 0)
    return;
  ::execv("/proc/self/exe", argv);
  // Not restarted: the environment goes back as it was.
  if (given)
    ::setenv(kTunables, tunables.c_str(), 1);
  else
    ::unsetenv(kTunables);
}
