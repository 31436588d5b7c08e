// The file a group's data file is written into while its run goes on: an
// unnamed file in the data file's folder, whose rows are written as the
// points arrive, after room left for the header. It takes the data file's
// name only when it is complete, so a run that stops or fails before leaves
// the data file as it was and no partial file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/support/YString.h"

class RawRowStream {
public:
  // An unnamed file beside the file `path` names (where its links lead),
  // whose rows start at `rowsStart`; ok() is false when none can be made
  // there, or when the path names no regular file or nothing (a device is
  // written at the end, as it was; a pipe or a read-only file refused then).
  RawRowStream(const YString& path, std::uint64_t rowsStart);
  ~RawRowStream();
  RawRowStream(const RawRowStream&) = delete;
  RawRowStream& operator=(const RawRowStream&) = delete;

  bool ok() const { return descriptor_ >= 0; }
  // Written at its end: rows are appended through it.
  int descriptor() const { return descriptor_; }
  std::uint64_t rowsStart() const { return rowsStart_; }
  // The end of the rows written so far.
  std::uint64_t end() const { return end_; }
  void wrote(std::uint64_t bytes) { end_ += bytes; }
  // Rows are appended from `offset` on, past the end so far; the bytes
  // between stay a gap until rows are copied into it. False when the file
  // cannot be written there.
  bool continueAt(std::uint64_t offset);
  // Copies `size` bytes at `from` in `other` to `to` in this file, leaving
  // where rows are appended as it was; false when the copy failed.
  bool copyFrom(const RawRowStream& other, std::uint64_t from, std::uint64_t to, std::uint64_t size);
  // Reads `count` values written at `offset`; false when they cannot be read.
  bool read(std::uint64_t offset, double* values, std::size_t count) const;
  // Writes `size` bytes at `offset` (the header, before the rows); false
  // when the write failed.
  bool writeAt(std::uint64_t offset, const char* bytes, std::size_t size);
  // Puts the file in place of the file the path named, which keeps its
  // mode; false when it could not. The file stays open for reading.
  bool link();

private:
  int descriptor_ = -1;
  std::string replacedPath_;
  std::uint64_t rowsStart_ = 0;
  std::uint64_t end_ = 0;
};
