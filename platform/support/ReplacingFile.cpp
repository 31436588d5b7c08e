// Output files replaced whole through a rename.
#include "platform/support/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/support/UniqueFile.h"

namespace {

// True when the path names something a rename must not replace: a device,
// a pipe, a socket or a folder (a link counts as what it is, a link).
bool namesSpecialFile(const char* path) {
  struct stat info{};
  return lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
}

} // namespace

ReplacingFile::ReplacingFile(const YString& path) : path_(path) {
  if (namesSpecialFile(path.c_str())) {
    file_ = std::fopen(path.c_str(), "wb");
    error_ = file_ ? 0 : errno;
    return;
  }
  std::string made;
  const int descriptor = sp_CreateUniqueFile(path.str() + ".", ".new", made);
  if (descriptor < 0) {
    error_ = errno;
    return;
  }
  file_ = fdopen(descriptor, "wb");
  if (!file_) {
    error_ = errno;
    close(descriptor);
    unlink(made.c_str());
    return;
  }
  newPath_ = std::move(made);
}

ReplacingFile::~ReplacingFile() {
  if (!file_)
    return;
  std::fclose(file_);
  if (!newPath_.empty())
    unlink(newPath_.c_str());
}

bool ReplacingFile::commit() {
  if (!file_)
    return false;
  // A write that failed earlier left only the stream's error state, and its
  // error number in errno as long as nothing failed since.
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!written)
    error_ = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(file_) == 0;
  if (written && !closed)
    error_ = errno;
  file_ = nullptr;
  if (newPath_.empty())
    return written && closed;
  if (written && closed && std::rename(newPath_.c_str(), path_.c_str()) == 0)
    return true;
  if (written && closed)
    error_ = errno;
  unlink(newPath_.c_str());
  return false;
}
