// Loading the status window's module from the program's folder.
#include "program/WindowModule.h"

#include "kernel/QuorvaneException.h"
#include "platform/kelvar/LibraryLoading.h"
#include "platform/kelvar/PathNames.h"

namespace {
constexpr const char* kModuleFile = "simwindow.so";
constexpr int kModuleMissing = 1;
} // namespace

const WindowModule& loadWindowModule() {
  const std::string path = sp_GetExecutableFolder().str() + "/" + kModuleFile;
  using Entry = const WindowModule* (*)();
  const auto entry = reinterpret_cast<Entry>(sp_GetLibraryFunction(path.c_str(), "simwindow_Module", false, nullptr));
  if (!entry)
    throw QuorvaneException(kModuleMissing, std::string("Cannot load the status window: ") + sp_LibraryOpenError());
  return *entry();
}
