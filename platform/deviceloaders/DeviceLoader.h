// Device-support library: the base of every device's static loader object.
// Constructing one enrols it in one process-wide list that the program and the
// plug-ins share; destroying it (also when dlclose unloads a plug-in) removes it.
// The list is locked; installing devices while a loader is being destroyed on
// another thread is not allowed, since its own part is gone before it leaves.
#pragma once

#include "platform/deviceloaders/DeviceLoadersExport.h"

#include <cstddef>

class DeviceInstaller;

class DEVICELOADERS_API DeviceLoader {
public:
  // Records where the loader is defined (the constructor of its class).
  explicit DeviceLoader(const char* file = __builtin_FILE(), int line = __builtin_LINE());
  virtual ~DeviceLoader();
  DeviceLoader(const DeviceLoader&) = delete;
  DeviceLoader& operator=(const DeviceLoader&) = delete;

  // Hands the device's descriptor and model type names to the installer.
  virtual void install(DeviceInstaller& installer) = 0;

  const char* file() const { return file_; }
  int line() const { return line_; }

private:
  const char* file_;
  int line_;
};

// Number of loaders enrolled now.
DEVICELOADERS_API std::size_t cob_EnrolledLoaderCount();
// Whether `loader` is enrolled now.
DEVICELOADERS_API bool cob_IsLoaderEnrolled(const DeviceLoader* loader);
