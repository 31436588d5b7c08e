// The attached debugger is read from the "TracerPid" line of the process status.
#include "program/DebuggerWait.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool debuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0)
      return std::stol(line.substr(10)) != 0;
  return false;
}

} // namespace

void waitForDebugger() {
  constexpr std::chrono::milliseconds kPollPeriod(100);
  while (!debuggerAttached())
    std::this_thread::sleep_for(kPollPeriod);
  std::this_thread::sleep_for(kPollPeriod);
}
