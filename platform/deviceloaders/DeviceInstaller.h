// Device-support library: the installer that enrolled loaders hand their
// devices to. The simulator derives its own installer from it.
#pragma once

#include "platform/deviceloaders/DeviceLoadersExport.h"

struct SPICEdev;
struct ModelTypeEntry;

class DEVICELOADERS_API DeviceInstaller {
public:
  DeviceInstaller() = default;
  virtual ~DeviceInstaller();
  DeviceInstaller(const DeviceInstaller&) = delete;
  DeviceInstaller& operator=(const DeviceInstaller&) = delete;

  // Adds one descriptor with its chain of model type names; 0 or a failure code.
  virtual int installDevice(SPICEdev* device, ModelTypeEntry* types) = 0;

  // Calls the install operation of every enrolled loader once, in enrolment
  // order; returns the number of loaders called.
  int installDevices();
};
