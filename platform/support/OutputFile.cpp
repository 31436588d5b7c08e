// Opening a run's output files without waiting on pipes.
#include "platform/support/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/support/OutputTarget.h"
#include "platform/support/RunFiles.h"

namespace {

bool isPipe(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

// Opens with the flags and refuses what the descriptor shows to be a pipe;
// O_NONBLOCK keeps the open of a pipe without a reader from waiting.
int openChecked(const char* path, int flags) {
  const int descriptor = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat info{};
  if (descriptor < 0) {
    // A pipe without a reader, or a socket.
    if (errno == ENXIO && stat(path, &info) == 0 && isPipe(info.st_mode))
      errno = kOutputIsPipe;
    return -1;
  }
  if (fstat(descriptor, &info) != 0 || isPipe(info.st_mode) || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : isPipe(info.st_mode) ? kOutputIsPipe : errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  const int status = fcntl(descriptor, F_GETFL);
  if (status == -1 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

// Opens the output where it is: what the path names is opened without
// creating anything through a link, a read-only file refused; when it names
// nothing, a new file is made there exclusively, in place of a link to
// nothing. A name planted in between is taken as found the next time round.
int openInPlace(const char* path, int flags) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const OutputTarget target = sp_FindOutputTarget(path);
    if (target.kind == OutputTarget::Refused) {
      errno = target.error;
      return -1;
    }
    if (target.kind != OutputTarget::New) {
      const int descriptor = openChecked(path, flags);
      if (descriptor >= 0 || errno != ENOENT)
        return descriptor;
      continue;
    }
    struct stat info{};
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && unlink(path) != 0 && errno != ENOENT)
      return -1;
    const int descriptor = openChecked(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (descriptor >= 0 || errno != EEXIST)
      return descriptor;
  }
  errno = EEXIST;
  return -1;
}

} // namespace

YString sp_OutputFailure(const YString& path, const char* what, int error) {
  if (error == kOutputIsPipe)
    return YString(std::string("The ") + what + " '" + path.str() + "' is a pipe or a socket: " + what +
                   "s are written to files or devices");
  return YString(std::string("Cannot write ") + what + " '" + path.str() + "': " +
                 std::strerror(error != 0 ? error : EIO));
}

YString sp_OutputRefusal(const YString& path, const char* what) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0)
    return YString();
  if (isPipe(info.st_mode))
    return sp_OutputFailure(path, what, kOutputIsPipe);
  if (S_ISDIR(info.st_mode))
    return sp_OutputFailure(path, what, EISDIR);
  return YString();
}

int sp_OpenOutputDescriptor(const char* path, int flags) { return openChecked(path, flags); }

bool sp_CanOpenOutput(const YString& path) {
  const OutputTarget target = sp_FindOutputTarget(path.str());
  switch (target.kind) {
  case OutputTarget::Refused:
    errno = target.error;
    return false;
  case OutputTarget::Regular:
    return true;
  case OutputTarget::Device:
    if (const int descriptor = openChecked(path.c_str(), O_WRONLY); descriptor >= 0) {
      close(descriptor);
      return true;
    }
    return false;
  case OutputTarget::New:
    break;
  }
  return sp_CanCreateBeside(path.str());
}

std::FILE* sp_OpenOutputStream(const YString& path, const char* mode, const char* what, YString& failure) {
  if (RunFiles* files = sp_CurrentRunFiles(); files && !(failure = files->claimOutput(path, what)).isEmpty())
    return nullptr;
  const bool append = mode[0] == 'a';
  const int descriptor = openInPlace(path.c_str(), O_WRONLY | (append ? O_APPEND : 0));
  std::FILE* file = nullptr;
  if (descriptor >= 0) {
    // Emptied only once known to be no pipe; a device ignores it.
    struct stat info{};
    if (!append && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(descriptor, 0) != 0) {
      const int error = errno;
      close(descriptor);
      errno = error;
    } else if (!(file = fdopen(descriptor, append ? "a" : "w"))) {
      const int error = errno;
      close(descriptor);
      errno = error;
    }
  }
  if (!file)
    failure = sp_OutputFailure(path, what, errno);
  return file;
}
