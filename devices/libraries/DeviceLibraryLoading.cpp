// The "PostInit" hook that loads plug-ins and device files at start-up.
#include "devices/libraries/DeviceLibraryLoading.h"

#include "kernel/device/InstallerResult.h"
#include "devicetypes/ModelMapTable.h"
#include "devices/DeviceDatabase.h"
#include "platform/support/AutoFunc.h"
#include "platform/support/LibrarySearch.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/PathNames.h"

namespace {

// File name and extension, as messages name a library.
YString displayName(const char* path) {
  const PathName parts = sp_SplitPath(path);
  return YString(parts.name.str() + parts.extension.str());
}

const AutoFunc kLoadDevices("PostInit", loadDeviceLibraries, "loadDevices");

} // namespace

void loadDevicePlugins(const char* folder) {
  YVector<YString> paths;
  // The folder is searched before any library is opened, so the loop works on a fixed list of
  // paths.
  sp_SearchDLLs(paths, folder);
  ModelMapTable* map = getModelMapTable();
  DeviceDatabaseImp* database = DeviceDatabaseImp::instance();
  for (const YString& path : paths) {
    YString error;
    // A library that fails is reported and the loop goes on, so one bad plug-in does not keep the
    // others out.
    if (database->addDeviceDll(map, path, &error) != INSTALL_OK)
      qz_printf("*** ERROR *** Loading %s: %s\n", displayName(path), error);
  }
  // Runs once after the loop, whatever failed in it, so the loaders enrolled by all the opened
  // plug-ins are installed together.
  database->installDevices(map);
}

void loadDeviceFiles(const char* folder) {
  YVector<YString> paths;
  sp_SearchDLLs(paths, folder, "*.qzdev", YVector<YString>());
  DeviceDatabaseImp* database = DeviceDatabaseImp::instance();
  ModelMapTable* map = getModelMapTable();
  MessageHandler* handler = sp_GetDefaultMessageHandler();
  // The index is unsigned, so it is compared before it is decremented: three paths give 2, 1, 0,
  // and an empty list ends at once without wrapping.
  for (std::size_t i = paths.size(); i-- > 0;) {
    int id = 0;
    YString error;
    const int result = database->addDeviceFile(map, paths[i], &id, &error, "", "", false);
    // A file without devices is passed over in silence, and a failure that left no text is not
    // reported either.
    if (result != INSTALL_OK && result != INSTALL_NO_DEVICES && handler && !error.isEmpty())
      handler->error("Loading %s: %s", displayName(paths[i]), error);
  }
}

void loadDeviceLibraries(void*) {
  loadDevicePlugins(kDeviceLibraryFolder);
  loadDeviceFiles(kDeviceLibraryFolder);
}
