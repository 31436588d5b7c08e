// Following an output's path to what it names.
#include "platform/support/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/support/OutputFile.h"
#include "platform/support/UniqueFile.h"

namespace {

// A file no one may write is read-only for root too, who could write it:
// the mode bits decide, and access(2) for what this user may write.
bool isReadOnly(const char* path, mode_t mode) { return (mode & 0222) == 0 || access(path, W_OK) != 0; }

} // namespace

OutputTarget sp_FindOutputTarget(const std::string& path) {
  OutputTarget target;
  target.path = path;
  struct stat info{};
  if (stat(path.c_str(), &info) != 0)
    return target; // nothing there, or a link to nothing
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISDIR(info.st_mode)) {
    target.kind = OutputTarget::Refused;
    target.error = S_ISDIR(info.st_mode) ? EISDIR : kOutputIsPipe;
    return target;
  }
  if (!S_ISREG(info.st_mode)) {
    target.kind = OutputTarget::Device;
    return target;
  }
  if (isReadOnly(path.c_str(), info.st_mode)) {
    target.kind = OutputTarget::Refused;
    target.error = EACCES;
    return target;
  }
  target.kind = OutputTarget::Regular;
  target.mode = info.st_mode & 0777;
  struct stat own{};
  char resolved[PATH_MAX];
  if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && realpath(path.c_str(), resolved))
    target.path = resolved;
  return target;
}

bool sp_CanCreateBeside(const std::string& path) {
  std::string made;
  const int descriptor = sp_CreateUniqueFile(path + ".", ".new", made);
  if (descriptor < 0)
    return false;
  close(descriptor);
  unlink(made.c_str());
  return true;
}
