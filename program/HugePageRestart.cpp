// The restart of a large console run with huge pages for the allocator.
#include "program/HugePageRestart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runcontrol/RunCommand.h"

namespace {

constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb=1";

std::uintmax_t netlistBytes(int argc, char** argv) {
  // The switch readers blank the slots they read: they work on a copy.
  std::vector<char*> words(argv, argv + argc);
  const YString netlist = readRunSwitches(argc, words.data()).words[0];
  std::error_code error;
  const std::filesystem::path path(netlist.str());
  if (netlist.isEmpty() || !std::filesystem::is_regular_file(path, error))
    return 0;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

std::string firstLineOf(const char* file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return line;
}

// The arguments the process started with, as the kernel keeps them: the
// switch readers have changed the vector main was given.
std::vector<std::string> startArguments() {
  std::ifstream stream("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return arguments;
}

} // namespace

std::string hugePageTunables(const HugePageConditions& conditions) {
  const std::string tunables = conditions.tunables ? conditions.tunables : "";
  const bool large = conditions.netlistBytes >= kLargeNetlistBytes;
  const bool onRequest = conditions.pageMode.find("[madvise]") != std::string::npos;
  const bool chosen = tunables.find("glibc.malloc.hugetlb") != std::string::npos;
  const bool replaced = conditions.preload && std::string(conditions.preload).find("vgpreload") != std::string::npos;
  if (!large || !onRequest || chosen || replaced)
    return {};
  return tunables.empty() ? kHugePageTunable : tunables + ":" + kHugePageTunable;
}

void restartWithHugePagesForLargeNetlist(int argc, char** argv) {
  HugePageConditions conditions;
  conditions.netlistBytes = netlistBytes(argc, argv);
  if (conditions.netlistBytes < kLargeNetlistBytes)
    return;
  conditions.pageMode = firstLineOf("/sys/kernel/mm/transparent_hugepage/enabled");
  conditions.tunables = std::getenv("GLIBC_TUNABLES");
  conditions.preload = std::getenv("LD_PRELOAD");
  const std::string tunables = hugePageTunables(conditions);
  std::vector<std::string> arguments = startArguments();
  if (tunables.empty() || arguments.empty())
    return;

  std::vector<char*> vector;
  for (std::string& argument : arguments)
    vector.push_back(argument.data());
  vector.push_back(nullptr);
  const std::string previous = conditions.tunables ? conditions.tunables : "";
  std::fflush(nullptr);
  setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
  execv("/proc/self/exe", vector.data());
  // Not started: the run goes on in this process, with the environment as it was.
  if (conditions.tunables)
    setenv("GLIBC_TUNABLES", previous.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}
