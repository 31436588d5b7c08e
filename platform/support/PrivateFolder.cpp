// Making and checking a private folder.
#include "platform/support/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Makes a folder with mode 0700 or takes the one already there, then checks either in the same
// way: it must be a real folder, owned by this user and closed to others, or `cause` says why not.
bool sp_MakePrivateFolder(const std::string& folder, std::string& cause) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    cause = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat looks at the name itself, so a link to a folder is refused.
  if (lstat(folder.c_str(), &info) != 0) {
    cause = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    cause = S_ISLNK(info.st_mode) ? "it is a link" : "it is not a folder";
    return false;
  }
  if (info.st_uid != getuid()) {
    cause = "it belongs to another user";
    return false;
  }
  // Mode 0750 leaves 050 here and is refused.
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    cause = std::string("others may enter it (mode ") + mode + ")";
    return false;
  }
  return true;
}
