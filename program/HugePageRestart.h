// Large console runs start again with the C library's allocator asking for
// transparent huge pages.
//
// A run of a large netlist touches hundreds of megabytes of fresh memory, and
// with 4 KB pages each first touch is a page fault: a million-element chain
// takes about 430,000 of them, a third of its run on a virtual machine. The
// allocator backs its memory with 2 MB pages when the tunable
// "glibc.malloc.hugetlb=1" is set, which it reads only when the process
// starts. That costs up to a few megabytes of memory, which a small run would
// notice, so only netlists of kLargeNetlistBytes or more are run this way.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uintmax_t kLargeNetlistBytes = std::uintmax_t{8} << 20;

// What the restart is decided on, read from the process and the system.
struct HugePageConditions {
  std::uintmax_t netlistBytes = 0; // 0 when the netlist cannot be read
  std::string pageMode;            // /sys/kernel/mm/transparent_hugepage/enabled, "" if absent
  const char* tunables = nullptr;  // GLIBC_TUNABLES
  const char* preload = nullptr;   // LD_PRELOAD
};

// The value GLIBC_TUNABLES takes for the restart, or "" when the run goes on as
// it is: a small or unreadable netlist, a system that grants huge pages always
// or never rather than on request, a user who set the tunable already (which
// also ends the restart after one), or a run under a tool that replaces the
// allocator (valgrind preloads its own).
std::string hugePageTunables(const HugePageConditions& conditions);

// Runs the program again, with the same arguments, under the tunables above
// when the console run's netlist (the first word of `argv` once its switches
// are read) asks for it; returns when it does not, or when the start fails.
void restartWithHugePagesForLargeNetlist(int argc, char** argv);
