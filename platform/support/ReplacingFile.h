// An output file that takes the place of the file at its path only once it is
// written in full: the text goes to a new file beside the path, created
// exclusively under a unique name, which is renamed over the path when every
// write succeeded. A failed run so never leaves the old file half written,
// and a link at the path is replaced, never followed. A path that names no
// regular file or nothing (a device such as /dev/null, a pipe) is written
// directly, as a rename cannot replace it.
#pragma once

#include <cstdio>
#include <string>

#include "platform/support/YString.h"

class ReplacingFile {
public:
  // Opens the new file; file() is null when it cannot be made.
  explicit ReplacingFile(const YString& path);
  // Removes the new file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Whether a replacing file for the path can be made and put in place,
  // found without opening, creating or truncating the path: an earlier file
  // there keeps its contents until the new one replaces it. False for a
  // pipe, a socket or a folder, and for a regular file that may not be
  // written.
  static bool canWrite(const YString& path);
  // The path names a pipe or a socket, which a writer would wait on.
  static bool namesPipe(const YString& path);

  std::FILE* file() const { return file_; }
  // Closes the file and puts it in place; false, with the new file removed
  // and the path left as it was, when a write, the close or the rename failed.
  bool commit();
  // The system's error number of the failure that left file() null or made
  // commit() fail; 0 before any.
  int error() const { return error_; }

private:
  YString path_;
  std::string newPath_; // empty when the path is written directly
  std::FILE* file_ = nullptr;
  int error_ = 0;
};
