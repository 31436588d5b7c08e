// The binding to Vesk, the outside loader of device files: its four entries,
// looked up once in the program's folder and handed the host table.
#pragma once

#include <mutex>

#include "devices/libraries/DeviceLibrary.h"
#include "platform/support/YString.h"

struct ExtdevDllInterface;

using VeskLoadLibraryFn = int (*)(const char* path, const char* suffix, int id,
                                  YVector<NewDeviceDefinition>* definitions, int* count, const char* extra,
                                  int flag);
using VeskUnloadLibraryFn = int (*)(int id);
using VeskInitialiseFn = int (*)(const ExtdevDllInterface* host);
using VeskGetGlobalInfoFn = int (*)(DeviceLibraryGlobalInfo* info);

class VeskBinding {
public:
  // `libraryPath` may hold a logical path ("%EXEPATH%/Vesk").
  explicit VeskBinding(const char* libraryPath) : path_(libraryPath) {}

  // The program's binding: "Vesk" beside the program.
  static VeskBinding& processWide();

  // Looks the entries up on the first call only (also when that failed); true
  // when the three required ones exist, after handing Vesk the host table.
  bool bind();

  VeskLoadLibraryFn loadLibrary = nullptr;
  VeskUnloadLibraryFn unloadLibrary = nullptr;
  VeskInitialiseFn initialise = nullptr;
  VeskGetGlobalInfoFn getGlobalInfo = nullptr; // optional

private:
  YString path_;
  std::once_flag lookedUp_;
};

// The process-wide binding's answer, before every operation on a device file.
bool bindDeviceFileLoader();
