// Folder search for shared libraries and device files.
#include "platform/support/LibrarySearch.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/support/PathNames.h"

// Collects a folder's files for loading: names are filtered by shell pattern, exclusions and file
// type, then sorted and appended as full paths. Entries already in result stay in front and are
// not counted; a folder that cannot be opened gives 0.
int sp_SearchDLLs(YVector<YString>& result, const char* folder) {
  return sp_SearchDLLs(result, folder, "*.so", YVector<YString>());
}

int sp_SearchDLLs(YVector<YString>& result, const char* folder, const char* pattern,
                  const YVector<YString>& exclusions) {
  const std::string base = sp_ResolveProgramFolder(folder).str();
  DIR* dir = opendir(base.c_str());
  if (!dir)
    return 0;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // With flags 0 a '*' also matches a leading dot, so hidden files pass; "." and ".." are
    // dropped below as directories.
    if (fnmatch(pattern ? pattern : "*", name.c_str(), 0) != 0)
      continue;
    if (std::any_of(exclusions.begin(), exclusions.end(), [&](const YString& x) { return x.str() == name; }))
      continue;
    // A link whose file is gone is listed too, so that loading it can say so.
    struct stat info{};
    const std::string path = base + "/" + name;
    const bool listed = stat(path.c_str(), &info) == 0 ? S_ISREG(info.st_mode)
                                                        : lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (!listed)
      continue;
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, so sorting is what makes the load order repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    result.push_back(YString(base + "/" + name));
  return static_cast<int>(names.size());
}
