// The program's own export of the plug-in entry, so that a library that
// expects to find it in its host does: it keeps a private copy of the table.
#include "devices/hostif/ExtdevDllInterface.h"

namespace {

ExtdevDllInterface programCopy{};

} // namespace

extern "C" __attribute__((visibility("default"))) int extdev_InitialiseDllInterface(const ExtdevDllInterface* host) {
  if (host)
    programCopy = *host;
  return 0;
}
