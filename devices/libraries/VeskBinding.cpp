// Finding Vesk's entries in the program's folder, once per process.
#include "devices/libraries/VeskBinding.h"

#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "platform/support/LibraryLoading.h"
#include "platform/support/PathNames.h"

// Holds one binding for the whole process and resolves its entries on first use. The object is
// created on the first call and never deleted, so device libraries destroyed during program exit
// can still unload through it.
VeskBinding& VeskBinding::processWide() {
  static VeskBinding* binding = new VeskBinding("%EXEPATH%/Vesk");
  return *binding;
}

bool VeskBinding::bind() {
  // Threads that arrive together wait for one lookup, and the pointers it leaves, null ones
  // included, serve every later call.
  std::call_once(lookedUp_, [this] {
    const YString file = sp_TranslateSystemPath(path_);
    auto entry = [&](const char* name) { return sp_GetLibraryFunction(file, name, false, ""); };
    loadLibrary = reinterpret_cast<VeskLoadLibraryFn>(entry("extdev_LoadLibrary"));
    unloadLibrary = reinterpret_cast<VeskUnloadLibraryFn>(entry("extdev_UnloadLibrary"));
    initialise = reinterpret_cast<VeskInitialiseFn>(entry("extdev_InitialiseDllInterface"));
    getGlobalInfo = reinterpret_cast<VeskGetGlobalInfoFn>(entry("extdev_GetGlobalInfo"));
  });
  if (!loadLibrary || !unloadLibrary || !initialise)
    return false;
  // The host table is handed over on each successful call, not just the first.
  initialise(DEVhostInterface());
  return true;
}

bool bindDeviceFileLoader() { return VeskBinding::processWide().bind(); }
