// The process-wide device database: the device table, filled by the device
// loaders through the installer and by the device libraries (plug-ins and
// device files) that it loads and keeps.
#pragma once

#include <mutex>
#include <vector>

#include "kernel/device/DeviceTable.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

class DeviceLibrary;

class DeviceDatabaseImp : public DeviceTable {
public:
  DeviceDatabaseImp();
  ~DeviceDatabaseImp() override;

  // The process-wide database; its first use adds the readback device, so
  // that it has type index 0.
  static DeviceDatabaseImp* instance();

  int installDevices(ModelTypeRegistry* map) override;
  int addDeviceDll(ModelTypeRegistry* map, const char* path, YString* errorText) override;
  int addDeviceFile(ModelTypeRegistry* map, const char* path, int* libraryId, YString* errorText, const char* suffix,
                    const char* extra, bool flag) override;
  int removeLibrary(ModelTypeRegistry* map, int libraryId) override;
  // Drops every device and releases the libraries; the next use starts from
  // an empty state.
  void clear() override;
  // Paths of the loaded libraries, in loading order.
  std::vector<YString> libraryPaths();
  // The identifier of the loaded library of that path (compared as files); -1
  // when none.
  int libraryId(const char* path);
  // The self-description of a device type, computed on a throw-away circuit;
  // `out` is left as it was when the type has no such text. Always 0.
  int getInfoText(int deviceTypeIndex, YString& out);

private:
  int addLibrary(const YRef<DeviceLibrary>& library, ModelTypeRegistry* map, const char* suffix, const char* extra,
                 bool flag);
  void releaseLibraries();

  std::mutex libraryMutex_;
  std::vector<YRef<DeviceLibrary>> libraries_;
};
