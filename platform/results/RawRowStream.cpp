// An unnamed file, named once its data are complete.
#include "platform/results/RawRowStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/support/OutputTarget.h"
#include "platform/support/UniqueFile.h"

namespace {

// Rows are written to a file without a name, starting at an offset that leaves room for what goes
// before them, and link() gives the file its path at the end. Until then a failure or an early end
// leaves the path untouched, and closing the descriptor discards the data. Reads, copies and
// writes at given offsets leave the descriptor's own position alone; only the constructor and
// continueAt set it.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

RawRowStream::RawRowStream(const YString& path, std::uint64_t rowsStart) : rowsStart_(rowsStart), end_(rowsStart) {
  // Only a regular file, or nothing, is replaced: where a link leads, with
  // the mode it had.
  const OutputTarget target = sp_FindOutputTarget(path.str());
  // Returning here leaves the descriptor negative, which link() reports as failure.
  if (target.kind != OutputTarget::New && target.kind != OutputTarget::Regular)
    return;
  // The unnamed file is made in the target's own folder because a link or rename cannot cross file
  // systems.
  descriptor_ = ::open(folderOf(target.path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  // Seeking past the end leaves a gap that reads as zeros until it is written. A new file keeps
  // the mode the umask gives; a replaced one passes its mode on.
  if (descriptor_ >= 0 && (::lseek(descriptor_, static_cast<off_t>(rowsStart), SEEK_SET) < 0 ||
                           (target.kind == OutputTarget::Regular && ::fchmod(descriptor_, target.mode) != 0))) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  replacedPath_ = target.path;
}

RawRowStream::~RawRowStream() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

bool RawRowStream::continueAt(std::uint64_t offset) {
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
    return false;
  // Changed only once the seek has worked, so a failure keeps the old end.
  end_ = offset;
  return true;
}

bool RawRowStream::copyFrom(const RawRowStream& other, std::uint64_t from, std::uint64_t to, std::uint64_t size) {
  auto source = static_cast<loff_t>(from);
  auto target = static_cast<loff_t>(to);
  for (std::uint64_t left = size; left > 0;) {
    // May copy less than asked, and moves both offsets on by what it copied; only `left` is kept
    // here. Zero means the source ended early, which counts as failure.
    const ssize_t copied = ::copy_file_range(other.descriptor_, &source, descriptor_, &target, left, 0);
    if (copied <= 0) {
      if (copied < 0 && errno == EINTR)
        continue;
      return false;
    }
    left -= static_cast<std::uint64_t>(copied);
  }
  return true;
}

bool RawRowStream::read(std::uint64_t offset, double* values, std::size_t count) const {
  auto* to = reinterpret_cast<char*>(values);
  std::size_t left = count * sizeof(double);
  while (left > 0) {
    const ssize_t got = ::pread(descriptor_, to, left, static_cast<off_t>(offset));
    // Zero is the end of the file: fewer values than asked for is a failure, though `values` may
    // be partly filled by then.
    if (got <= 0) {
      if (got < 0 && errno == EINTR)
        continue;
      return false;
    }
    to += got;
    offset += static_cast<std::uint64_t>(got);
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

bool RawRowStream::writeAt(std::uint64_t offset, const char* bytes, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = ::pwrite(descriptor_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (written <= 0) {
      if (written < 0 && errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool RawRowStream::link() {
  if (descriptor_ < 0)
    return false;
  // The file is linked under a new unique name beside the file it
  // replaces, then renamed over it: the path never names a partial file.
  std::string linked;
  const int placeholder = sp_CreateUniqueFile(replacedPath_ + ".", ".new", linked);
  if (placeholder < 0)
    return false;
  ::close(placeholder);
  ::unlink(linked.c_str());
  // The descriptor's entry in /proc is a symbolic link to the unnamed file; AT_SYMLINK_FOLLOW
  // makes linkat link that file and not the entry.
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return false;
  // After a failed rename the extra name is removed, so no stray file stays beside the target.
  if (std::rename(linked.c_str(), replacedPath_.c_str()) != 0) {
    ::unlink(linked.c_str());
    return false;
  }
  return true;
}
