// Opening a run's output files without waiting on pipes.
#include "platform/support/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

std::FILE* sp_OpenOutputStream(const YString& path, const char* mode, const char* what, YString& failure) {
  if (RunFiles* files = sp_CurrentRunFiles(); files && !(failure = files->claimOutput(path, what)).isEmpty())
    return nullptr;
  const bool append = mode[0] == 'a';
  const int descriptor = openChecked(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : 0));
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
