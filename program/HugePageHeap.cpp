#include "program/HugePageHeap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runcontrol/RunCommand.h"
#include "platform/kelvar/ArgSwitch.h"

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb";

// The netlist the command line names: the first word left once the program's
// start switches (in the order main and runStartup read them) and then the
// "Run" command's switches have taken theirs, read on a copy of the vector.
// Other files named (an earlier run's data file, a list file) do not count.
std::string netlistArgument(int argc, char** argv) {
  struct StartSwitch {
    const char* name;
    int values;
  };
  static constexpr StartSwitch kStartSwitches[] = {{"gui", 1},      {"config", 1},          {"display", 1},
                                                   {"k", 0},        {"waitfordebugger", 0}, {"stattxrx", 1},
                                                   {"msgfile", 1},  {"ident", 1}};
  std::vector<char*> arguments(argv, argv + argc);
  for (const StartSwitch& start : kStartSwitches)
    ArgSwitch(argc, arguments.data(), start.name, start.values);
  return readRunSwitches(argc, arguments.data()).words[0].str();
}

bool namesLargeNetlist(int argc, char** argv) {
  const std::string netlist = netlistArgument(argc, argv);
  struct stat info {};
  return !netlist.empty() && ::stat(netlist.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size >= kHugePageNetlistBytes;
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
  if ((given && std::strstr(given, kHugePageTunable)) || !namesLargeNetlist(argc, argv) || !hugePagesOnRequest())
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
