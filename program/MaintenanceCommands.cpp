// Maintenance commands: "DisplaySimTimers", "ClearSimTimers",
// "CloseSimulator" and "ShowSimHeapInfo".
#include "program/MaintenanceCommands.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <sstream>

#include "program/QtApplication.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/Timers.h"
#include "platform/commands/ScpCommand.h"
#include "runcontrol/CommandUsage.h"

void collectHeapStatistics(HeapStatistics* out) {
  *out = HeapStatistics{};
  // The C library keeps totals, not a list of blocks: the allocated blocks
  // and the largest block of either kind are not known and stay zero.
  const struct mallinfo2 info = mallinfo2();
  out->usedBytes = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
  out->freeBytes = static_cast<std::int64_t>(info.fordblks);
  out->freeBlocks = static_cast<std::int64_t>(info.ordblks + info.smblks);
}

namespace {

constexpr const char* kTimersUsage = "[/file <filename>]";

COMERROR displaySimTimers(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages,
                          const ScpParseContext&, LexArgs*) {
  const ArgSwitch file(argc, argv, "file", 1);
  if (answerUsage(WordArray(argc, argv), argv[0], kTimersUsage, messages))
    return 1;
  // A file that cannot be created sends the listing to standard output.
  std::ofstream stream;
  if (file)
    stream.open(file[0].str());
  if (stream.is_open() && stream.good()) {
    sp_PrintTimers(stream);
  } else {
    // Through the C library's standard output: a program whose code names no
    // standard stream of C++ skips their set-up at every start.
    std::ostringstream listing;
    sp_PrintTimers(listing);
    std::fputs(listing.str().c_str(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

COMERROR clearSimTimers(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  clearQzTimers();
  return 0;
}

// Ends the front end's event loop; a console run has none, and nothing ends.
COMERROR closeSimulator(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  if (const QtApplication* application = runningQtApplication())
    application->quit();
  return 0;
}

COMERROR showSimHeapInfo(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&, LexArgs*) {
  // The C library has no heap check to run on request; a corrupt heap shows
  // as its own abort.
  HeapStatistics heap;
  collectHeapStatistics(&heap);
  qz_printf("Allocated blocks:           %" PRId64 "\n", heap.usedBlocks);
  qz_printf("Free blocks:                %" PRId64 "\n", heap.freeBlocks);
  qz_printf("Allocated bytes:            %" PRId64 "\n", heap.usedBytes);
  qz_printf("Free bytes:                 %" PRId64 "\n", heap.freeBytes);
  qz_printf("Largest allocated block:    %" PRId64 "\n", heap.largestUsed);
  qz_printf("Largest free block:         %" PRId64 "\n", heap.largestFree);
  qz_printf("Total bytes in global heap: %" PRId64 "\n", heap.usedBytes + heap.freeBytes);
  return 0;
}

const ScpCommandDef kDisplaySimTimers("DisplaySimTimers", displaySimTimers, 8, SCP_HERE);
const ScpCommandDef kClearSimTimers("ClearSimTimers", clearSimTimers, 8, SCP_HERE);
// The flags of "Pause" and "Abort", which may also arrive while a run is busy.
const ScpCommandDef kCloseSimulator("CloseSimulator", closeSimulator, 9, SCP_HERE);
const ScpCommandDef kShowSimHeapInfo("ShowSimHeapInfo", showSimHeapInfo, 8, SCP_HERE);

} // namespace
