// The plug-in's one export and its copy of the host table.
#include <cstring>

#include "plugins/client/HostForwarders.h"

namespace {

ExtdevDllInterface hostTable{};

} // namespace

const ExtdevDllInterface& pluginHostTable() { return hostTable; }

// Copies the host's table over any earlier copy; the plug-in calls the host
// only through its copy. The host ignores the result.
extern "C" __attribute__((visibility("default"))) int extdev_InitialiseDllInterface(const ExtdevDllInterface* host) {
  if (host)
    std::memcpy(&hostTable, host, sizeof hostTable);
  return 0;
}
