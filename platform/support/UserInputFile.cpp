// Opening named input files: regular files only, read through a bounded stream.
#include "platform/support/UserInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/support/RunFiles.h"

namespace {

// File systems whose regular files are made up by the kernel as they are read.
bool isPseudoFileSystem(const char* path) {
  constexpr long kProc = 0x9fa0, kSysfs = 0x62656572, kDebugfs = 0x64626720, kTracefs = 0x74726163,
                 kSecurityfs = 0x73636673, kConfigfs = 0x62656570;
  struct statfs info{};
  // A failed query counts as an ordinary file system, so a caller has to find out by other means
  // whether the path can be used.
  if (statfs(path, &info) != 0)
    return false;
  const long type = static_cast<long>(info.f_type);
  return type == kProc || type == kSysfs || type == kDebugfs || type == kTracefs || type == kSecurityfs ||
         type == kConfigfs;
}

std::string sizeText(std::uint64_t bytes) {
  // Only exact multiples are shortened, so no limit is rounded: 3 << 20 gives "3 MB", while 1500
  // stays "1500 bytes".
  if (bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GB";
  if (bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

} // namespace

UserInputFile::UserInputFile(const char* path, const char* what, std::uint64_t limit)
    : remaining_(limit), limit_(limit) {
  if (!path || !*path) {
    cause_ = "no file name given";
    return;
  }
  // Not blocking: opening a pipe for reading would wait for a writer.
  descriptor_ = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    cause_ = std::strerror(errno);
    return;
  }
  // The checks look at the open descriptor, not at the path again, so the file tested is the file
  // read. The size test is only an early refusal: a file that reports 0 bytes or grows later
  // passes it and is held to the limit by readBounded.
  struct stat info{};
  if (::fstat(descriptor_, &info) != 0) {
    cause_ = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    cause_ = "it is a folder";
  } else if (!S_ISREG(info.st_mode)) {
    cause_ = "it is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    cause_ = "it is larger than " + sizeText(limit);
  } else if (const YString refusal = sp_RecordRunInput(YString(path), what); !refusal.isEmpty()) {
    cause_ = refusal.str();
  } else {
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
    // The stream keeps this object's address as its cookie, so the object must not move while the
    // stream is open; the deleted copy operations see to that. From here on the stream owns the
    // descriptor.
    file_ = ::fopencookie(this, "r", cookie_io_functions_t{&UserInputFile::readBounded, nullptr, nullptr,
                                                            &UserInputFile::close});
    if (!file_)
      cause_ = std::strerror(errno);
  }
  // No stream took the descriptor over, so it is closed here.
  if (!file_) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

UserInputFile::~UserInputFile() {
  // This also closes the descriptor, through close() below.
  if (file_)
    std::fclose(file_);
}

ssize_t UserInputFile::readBounded(void* cookie, char* buffer, std::size_t size) {
  // The stream calls this to fill its buffer. With a limit of 10 and a file that has grown to 12
  // bytes, the first calls hand out 10 bytes in all, and the next one finds an eleventh and fails.
  auto* self = static_cast<UserInputFile*>(cookie);
  if (self->remaining_ == 0) {
    // One byte more tells a file of exactly the limit from a longer one.
    char extra = 0;
    ssize_t n = 0;
    do
      n = ::read(self->descriptor_, &extra, 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
      return n;
    self->overLimit_ = true;
    self->cause_ = "it is larger than " + sizeText(self->limit_);
    // A result of -1 sets the stream's error flag, so a reader can tell this stop from the end of
    // the file with ferror.
    errno = EFBIG;
    return -1;
  }
  // The request is cut to what is left, so the subtraction below cannot wrap around.
  if (size > self->remaining_)
    size = static_cast<std::size_t>(self->remaining_);
  ssize_t n = 0;
  do
    n = ::read(self->descriptor_, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n > 0)
    self->remaining_ -= static_cast<std::uint64_t>(n);
  return n;
}

int UserInputFile::close(void* cookie) {
  auto* self = static_cast<UserInputFile*>(cookie);
  const int result = ::close(self->descriptor_);
  self->descriptor_ = -1;
  return result;
}

YString sp_UserInputRefusal(const YString& path, const char* what) {
  const std::string named = std::string(what) + " '" + path.str() + "'";
  struct stat info{};
  // An empty path is reported as a missing file without asking the system. As stat follows links,
  // a link is judged by its target.
  if (path.isEmpty() || stat(path.c_str(), &info) != 0)
    return YString("Cannot open " + named + ": " + std::strerror(path.isEmpty() ? ENOENT : errno));
  if (!S_ISREG(info.st_mode))
    return YString("Cannot open " + named + ": " +
                   (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file (a device, a pipe or a socket)"));
  if (isPseudoFileSystem(path.c_str()))
    return YString("Cannot open " + named + ": it is a file of the system's /proc or /sys, not a plain file");
  return YString();
}
