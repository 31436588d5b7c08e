// The registered host service table.
#include "devices/hostif/HostInterfaceRegistry.h"

#include <atomic>

namespace {

// Constant-initialised, so a registration from any static initialiser finds it ready.
std::atomic<const ExtdevDllInterface*> registered{nullptr};

} // namespace

const ExtdevDllInterface* DEVhostInterface() { return registered.load(std::memory_order_acquire); }

void DEVsetHostInterface(const ExtdevDllInterface* table) { registered.store(table, std::memory_order_release); }
