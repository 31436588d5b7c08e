// Output files replaced whole through a rename.
#include "platform/support/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/support/OutputFile.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UniqueFile.h"

namespace {

// True when the path names something a rename must not replace: a device,
// a pipe, a socket or a folder (a link counts as what it is, a link).
bool namesSpecialFile(const char* path) {
  struct stat info{};
  return lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
}

} // namespace

bool ReplacingFile::canWrite(const YString& path) {
  struct stat info{};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISDIR(info.st_mode)) {
      errno = S_ISDIR(info.st_mode) ? EISDIR : kOutputIsPipe;
      return false;
    }
    // A device is written directly; a file its owner made read-only stays.
    if (!S_ISLNK(info.st_mode) && access(path.c_str(), W_OK) != 0)
      return false;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
      return true;
  }
  // The new file is made beside the path, as the write will make it.
  std::string made;
  const int descriptor = sp_CreateUniqueFile(path.str() + ".", ".new", made);
  if (descriptor < 0)
    return false;
  close(descriptor);
  unlink(made.c_str());
  return true;
}

ReplacingFile::ReplacingFile(const YString& path, const char* what) : path_(path), what_(what) {
  if (RunFiles* files = sp_CurrentRunFiles(); files && !(clash_ = files->claimOutput(path, what)).isEmpty())
    return;
  if (namesSpecialFile(path.c_str())) {
    // A device is written directly; a pipe, a socket or a folder refused.
    const int descriptor = sp_OpenOutputDescriptor(path.c_str(), O_WRONLY);
    if (descriptor >= 0 && !(file_ = fdopen(descriptor, "wb")))
      close(descriptor);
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

YString ReplacingFile::failure() const {
  return !clash_.isEmpty() ? clash_ : sp_OutputFailure(path_, what_, error_);
}
