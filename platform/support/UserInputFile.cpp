// Refusing input files that are no plain files.
#include "platform/support/UserInputFile.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// File systems whose regular files are made up by the kernel as they are read.
bool isPseudoFileSystem(const char* path) {
  constexpr long kProc = 0x9fa0, kSysfs = 0x62656572, kDebugfs = 0x64626720, kTracefs = 0x74726163,
                 kSecurityfs = 0x73636673, kConfigfs = 0x62656570;
  struct statfs info{};
  if (statfs(path, &info) != 0)
    return false;
  const long type = static_cast<long>(info.f_type);
  return type == kProc || type == kSysfs || type == kDebugfs || type == kTracefs || type == kSecurityfs ||
         type == kConfigfs;
}

} // namespace

YString sp_UserInputRefusal(const YString& path, const char* what) {
  const std::string named = std::string(what) + " '" + path.str() + "'";
  struct stat info{};
  if (path.isEmpty() || stat(path.c_str(), &info) != 0)
    return YString("Cannot open " + named + ": " + std::strerror(path.isEmpty() ? ENOENT : errno));
  if (!S_ISREG(info.st_mode))
    return YString("Cannot open " + named + ": " +
                   (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file (a device, a pipe or a socket)"));
  if (isPseudoFileSystem(path.c_str()))
    return YString("Cannot open " + named + ": it is a file of the system's /proc or /sys, not a plain file");
  return YString();
}
