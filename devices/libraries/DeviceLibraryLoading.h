// Start-up loading of the device libraries of the "devices" folder: plug-ins,
// then the installation of every enrolled device loader, then device files.
#pragma once

// The folder beside the program that holds plug-ins and device files.
inline constexpr const char* kDeviceLibraryFolder = "devices";

// Loads every shared library of `folder` as a plug-in, reporting failures on
// the console, then installs the devices of every enrolled loader.
void loadDevicePlugins(const char* folder);
// Loads every "*.qzdev" file of `folder`, the last found first, reporting
// failures other than "no devices" through the default message handler.
void loadDeviceFiles(const char* folder);
// Both, for the "devices" folder: the "PostInit" hook.
void loadDeviceLibraries(void* argument);
