// The device database's list of loaded device libraries: adding plug-ins and
// device files, installing a file's devices under its identifier, removing a
// library with its devices.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cassert>

#include "kernel/Discipline.h"
#include "kernel/device/InstallerResult.h"
#include "devices/DeviceDatabase.h"
#include "devices/libraries/DllDeviceLibrary.h"
#include "devices/libraries/VeskDeviceLibrary.h"
#include "platform/support/LibraryLoading.h"

namespace {

// Libraries are the same file when their canonical paths agree; a path that
// does not resolve is compared as written.
YString canonicalPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? YString(resolved) : YString(path);
}

} // namespace

int DeviceDatabaseImp::addLibrary(const YRef<DeviceLibrary>& library, ModelTypeRegistry* map, const char* suffix,
                                  const char* extra, bool flag) {
  assert(library && "a library object to add");
  std::unique_lock lock(libraryMutex_);
  const YString path = canonicalPath(library->path());
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it)
    if (canonicalPath((*it)->path()) == path)
      return INSTALL_OK;

  YVector<NewDeviceDefinition> definitions;
  int count = 0;
  int result = library->load(definitions, count, suffix, extra, flag);
  assert(count <= static_cast<int>(definitions.size()) && "a library never claims more than it handed over");
  if (result == INSTALL_OK && count > 0) {
    for (int i = 0; i < count && result == INSTALL_OK; ++i)
      result = installDevice(definitions[i].device, definitions[i].modelTypes, map, library->id(), suffix);
    if (result != INSTALL_OK) {
      freeLibraryDevices(library->id(), map);
      library->unload();
    }
  }
  if (result != INSTALL_OK)
    return result;

  DeviceLibraryGlobalInfo info;
  if (library->getGlobalInfo(info) == INSTALL_OK && info.disciplines && info.disciplineCount > 0)
    CKTregisterDisciplines(info.disciplines, info.disciplineCount);
  libraries_.push_back(library);
  return INSTALL_OK;
}

int DeviceDatabaseImp::addDeviceDll(ModelTypeRegistry* map, const char* path, YString* errorText) {
  const YRef<DeviceLibrary> library(new DllDeviceLibrary(path));
  const int result = addLibrary(library, map, "", "", false);
  if (errorText) {
    *errorText = installerResultText(result);
    if (result == INSTALL_CANNOT_OPEN)
      *errorText = YString(errorText->str() + ": " + sp_LibraryOpenError());
  }
  return result;
}

int DeviceDatabaseImp::addDeviceFile(ModelTypeRegistry* map, const char* path, int* libraryId, YString* errorText,
                                     const char* suffix, const char* extra, bool flag) {
  const YRef<DeviceLibrary> library(new VeskDeviceLibrary(path));
  if (libraryId)
    *libraryId = library->id();
  const int result = addLibrary(library, map, suffix, extra, flag);
  if (errorText)
    *errorText = installerResultText(result);
  return result;
}

int DeviceDatabaseImp::removeLibrary(ModelTypeRegistry* map, int libraryId) {
  YRef<DeviceLibrary> removed;
  {
    std::unique_lock lock(libraryMutex_);
    auto it = std::find_if(libraries_.begin(), libraries_.end(),
                           [&](const YRef<DeviceLibrary>& l) { return l->id() == libraryId; });
    if (it != libraries_.end()) {
      removed = *it;
      libraries_.erase(it);
    }
  }
  freeLibraryDevices(libraryId, map);
  // A plug-in's devices came through its loaders; their descriptors go with
  // the plug-in, so their entries must go first.
  if (removed)
    freeDevicesIf([&](const SPICEdev* device) { return removed->holdsAddress(device); }, map);
  // Released here, outside the lock: unloading runs the library's own code.
  return 1;
}

int DeviceDatabaseImp::libraryId(const char* path) {
  const YString wanted = canonicalPath(path);
  std::unique_lock lock(libraryMutex_);
  for (const auto& library : libraries_)
    if (canonicalPath(library->path()) == wanted)
      return library->id();
  return -1;
}

std::vector<YString> DeviceDatabaseImp::libraryPaths() {
  std::unique_lock lock(libraryMutex_);
  std::vector<YString> paths;
  for (const auto& library : libraries_)
    paths.push_back(library->path());
  return paths;
}

void DeviceDatabaseImp::releaseLibraries() {
  std::vector<YRef<DeviceLibrary>> released;
  {
    std::unique_lock lock(libraryMutex_);
    released.swap(libraries_);
  }
  // Latest first, the reverse of loading.
  while (!released.empty())
    released.pop_back();
}
