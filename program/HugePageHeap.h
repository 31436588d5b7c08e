// Backing the heap of a large run with transparent huge pages.
#pragma once

// A large run touches its memory a 4 KB page at a time, and each first touch
// is a page fault: on a virtual machine that can be a third of the run. The C
// library backs its heap with 2 MB pages when the environment asks for it
// before the process starts, so when the netlist named on the command line is
// at least `kHugePageNetlistBytes` long, the system gives huge pages only on
// request, and the environment does not yet say how the heap is backed, the
// program starts itself again with that request; otherwise (or when the start
// fails) it returns and the run goes on as it is.
void restartWithHugePageHeapForLargeNetlists(int argc, char** argv);

inline constexpr long kHugePageNetlistBytes = 64 * 1024;
