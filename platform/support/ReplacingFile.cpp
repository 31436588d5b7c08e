// Output files replaced whole through a rename.
#include "platform/support/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/support/OutputFile.h"
#include "platform/support/OutputTarget.h"
#include "platform/support/RunFiles.h"
#include "platform/support/UniqueFile.h"

bool ReplacingFile::canWrite(const YString& path) {
  const OutputTarget target = sp_FindOutputTarget(path.str());
  switch (target.kind) {
  case OutputTarget::Refused:
    errno = target.error;
    return false;
  case OutputTarget::Device:
    return true;
  case OutputTarget::New:
  case OutputTarget::Regular:
    break;
  }
  // The new file is made beside the file it replaces, as the write will make it.
  return sp_CanCreateBeside(target.path);
}

ReplacingFile::ReplacingFile(const YString& path, const char* what) : path_(path), what_(what) {
  if (RunFiles* files = sp_CurrentRunFiles(); files && !(clash_ = files->claimOutput(path, what)).isEmpty())
    return;
  const OutputTarget target = sp_FindOutputTarget(path.str());
  if (target.kind == OutputTarget::Refused) {
    error_ = target.error;
    return;
  }
  if (target.kind == OutputTarget::Device) {
    const int descriptor = sp_OpenOutputDescriptor(path.c_str(), O_WRONLY);
    if (descriptor >= 0 && !(file_ = fdopen(descriptor, "wb")))
      close(descriptor);
    error_ = file_ ? 0 : errno;
    return;
  }
  std::string made;
  const int descriptor = sp_CreateUniqueFile(target.path + ".", ".new", made);
  if (descriptor < 0) {
    error_ = errno;
    return;
  }
  // The file replaced keeps its mode.
  if ((target.kind == OutputTarget::Regular && fchmod(descriptor, target.mode) != 0) ||
      !(file_ = fdopen(descriptor, "wb"))) {
    error_ = errno;
    close(descriptor);
    unlink(made.c_str());
    return;
  }
  newPath_ = std::move(made);
  replacedPath_ = target.path;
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
  if (written && closed && std::rename(newPath_.c_str(), replacedPath_.c_str()) == 0)
    return true;
  if (written && closed)
    error_ = errno;
  unlink(newPath_.c_str());
  return false;
}

YString ReplacingFile::failure() const {
  return !clash_.isEmpty() ? clash_ : sp_OutputFailure(path_, what_, error_);
}
