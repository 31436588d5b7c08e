// What a plug-in's loader does when the host installs devices: hands its one
// descriptor to the installer under one model type name and device letter.
#pragma once

#include "kernel/device/ModelTypeEntry.h"
#include "kernel/device/SPICEdev.h"
#include "platform/deviceloaders/DeviceInstaller.h"

// One entry at level 0 without a version; its texts are freed on return, also
// when the installer throws.
inline void installPluginDevice(DeviceInstaller& installer, SPICEdev& device, const char* typeName, char letter) {
  ModelTypeEntry entry(nullptr, typeName, 0, letter, nullptr, nullptr, 0, 0);
  installer.installDevice(&device, &entry);
}
