// What an output's path names once its links are followed, and the rules a
// run's outputs share on it: a pipe, a socket, a folder or a read-only file
// is refused, a device is written where it is, a regular file is written or
// replaced where the links lead, and a path that names nothing (nothing at
// all, or a link to nothing) gets a new file of its own, in place of the
// link.
#pragma once

#include <sys/types.h>

#include <string>

struct OutputTarget {
  enum Kind { New, Regular, Device, Refused };
  Kind kind = New;
  // Where the output goes: for a link to a file, that file; else the path.
  std::string path;
  // The permission bits of a regular file, for a file that replaces it.
  mode_t mode = 0;
  // Why it is refused: kOutputIsPipe (OutputFile.h), EISDIR, or EACCES for a
  // file that may not be written.
  int error = 0;
};

OutputTarget sp_FindOutputTarget(const std::string& path);

// Whether a new file can be made beside `path` (in its folder), found by
// making one under a unique name and removing it; false with errno.
bool sp_CanCreateBeside(const std::string& path);
