// An output file that takes the place of the file at its path only once it is
// written in full: the text goes to a new file beside the file it replaces,
// created exclusively under a unique name, which is renamed over that file
// when every write succeeded. A failed run so never leaves the old file half
// written. A link at the path is followed: the file it names is replaced and
// the link stays; a link to nothing is replaced by the new file. The file
// replaced keeps its mode, and a read-only one is refused. A path that names
// no regular file or nothing is never replaced: a device such as /dev/null is
// written directly, and a pipe, a socket or a folder is refused
// (platform/support/OutputTarget.h).
#pragma once

#include <cstdio>
#include <string>

#include "platform/support/YString.h"

class ReplacingFile {
public:
  // Opens the new file for the output `what` ("report file"); file() is
  // null when it cannot be made, or when the current run reads the path or
  // writes another of its outputs there (platform/support/RunFiles.h).
  explicit ReplacingFile(const YString& path, const char* what = "output file");
  // Removes the new file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Whether a replacing file for the path can be made and put in place,
  // found without opening, creating or truncating the path: an earlier file
  // there keeps its contents until the new one replaces it. False, with
  // errno, for a pipe, a socket or a folder, for a regular file that may not
  // be written, and for a folder where no new file can be made.
  static bool canWrite(const YString& path);

  std::FILE* file() const { return file_; }
  // Closes the file and puts it in place; false, with the new file removed
  // and the path left as it was, when a write, the close or the rename failed.
  bool commit();
  // The system's error number of the failure that left file() null or made
  // commit() fail; 0 before any.
  int error() const { return error_; }
  // The message of that failure, naming the output and the cause.
  YString failure() const;

private:
  YString path_;
  const char* what_;
  YString clash_; // why the current run may not write the path
  std::string newPath_; // empty when the path is written directly
  std::string replacedPath_; // the file the new one replaces, where the links lead
  std::FILE* file_ = nullptr;
  int error_ = 0;
};
