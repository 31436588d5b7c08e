// Loading the modules beside the program from the program's folder.
#include "program/ProgramModules.h"

#include <string>

#include "kernel/QuorvaneException.h"
#include "platform/support/LibraryLoading.h"
#include "platform/support/PathNames.h"

namespace {
// Entry points of modules are resolved by full path in the executable's own folder, and a failure
// becomes an exception.
constexpr int kModuleMissing = 1;
} // namespace

void* programModuleEntry(const char* file, const char* entry, const char* what) {
  const std::string path = sp_GetExecutableFolder().str() + "/" + file;
  // Callers cast and call the result unchecked, so null must not get past here.
  void* function = sp_GetLibraryFunction(path.c_str(), entry, false, nullptr);
  if (!function)
    throw QuorvaneException(kModuleMissing, std::string("Cannot load the ") + what + ": " + sp_LibraryOpenError());
  return function;
}
