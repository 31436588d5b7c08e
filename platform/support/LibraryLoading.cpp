// Shared-library loading over dlopen and dlsym, with one handle per library.
#include "platform/support/LibraryLoading.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/support/ElfFileCheck.h"
#include "platform/support/PathNames.h"

namespace {

// Opens shared libraries on demand and keeps one handle for each canonical path in a process-wide
// map, so that links and different spellings of a path share it. libraryPath turns the caller's
// path into that key; sp_GetLibraryFunction then opens, looks up or releases under the map's
// mutex. Error text is kept per thread, outside the map.
struct LoadedLibraries {
  std::mutex mutex;
  std::map<std::string, void*> handles; // by canonical path
};

thread_local std::string openError;

LoadedLibraries& loaded() {
  // Never deleted, so code running during static destruction can still use the map and its mutex.
  static LoadedLibraries* libraries = new LoadedLibraries;
  return *libraries;
}

// The canonical path of the library, or empty when there is no such file.
std::string libraryPath(const char* path, bool inFolder, const char* folder) {
  std::string file = sp_TranslateSystemPath(path).str();
  if (file.empty())
    return std::string();
  if (inFolder && folder && *folder && file.find('/') == std::string::npos)
    file = sp_ResolveProgramFolder(folder).str() + "/" + file;
  // The extension must be added before realpath, which fails for a file that does not exist.
  if (sp_SplitPath(file.c_str()).extension.isEmpty())
    file += ".so";
  char canonical[PATH_MAX];
  if (!realpath(file.c_str(), canonical))
    return std::string();
  return canonical;
}

} // namespace

void* sp_GetLibraryFunction(const char* path, const char* name, bool inFolder, const char* folder) {
  const std::string file = libraryPath(path, inFolder, folder);
  if (file.empty()) {
    if (name)
      openError = std::string(path ? path : "") + ": no such file";
    return nullptr;
  }
  LoadedLibraries& libraries = loaded();
  std::lock_guard<std::mutex> lock(libraries.mutex);
  auto it = libraries.handles.find(file);
  if (!name) {
    if (it != libraries.handles.end()) {
      // Entry addresses obtained from this handle must not be used after the release.
      dlclose(it->second);
      libraries.handles.erase(it);
    }
    return nullptr;
  }
  if (it == libraries.handles.end()) {
    if (!elfFileIsWhole(file.c_str())) {
      openError = file + ": the file is cut short (truncated shared library)";
      return nullptr;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      openError = reason ? reason : file + ": cannot be opened";
      return nullptr;
    }
    it = libraries.handles.emplace(file, handle).first;
  }
  // With the text cleared, a null result and an empty error mean that the library opened but lacks
  // the entry.
  openError.clear();
  return dlsym(it->second, name);
}

bool sp_IsLibraryLoaded(const char* path, bool inFolder, const char* folder) {
  const std::string file = libraryPath(path, inFolder, folder);
  LoadedLibraries& libraries = loaded();
  std::lock_guard<std::mutex> lock(libraries.mutex);
  return !file.empty() && libraries.handles.count(file) != 0;
}

// The pointer refers to the calling thread's own string and may go stale at that thread's next
// sp_GetLibraryFunction call.
const char* sp_LibraryOpenError() { return openError.c_str(); }
