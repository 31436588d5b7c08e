// The common part of device libraries: name, process-wide identifier and the
// default answer to the global-information request.
#include "devices/libraries/DeviceLibrary.h"

#include <atomic>

#include "kernel/device/InstallerResult.h"
#include "platform/support/PathNames.h"

namespace {

// Identifiers are never reused, also for libraries that failed to load.
std::atomic<std::int32_t> lastLibraryId{0};

} // namespace

DeviceLibrary::DeviceLibrary(const char* libraryPath)
    : path_(libraryPath ? libraryPath : ""), name_(sp_CrackSharedLibraryName(path_.c_str())),
      id_(++lastLibraryId) {}

DeviceLibrary::~DeviceLibrary() = default;

int DeviceLibrary::getGlobalInfo(DeviceLibraryGlobalInfo&) { return INSTALL_UNSUPPORTED; }

bool DeviceLibrary::holdsAddress(const void*) const { return false; }
