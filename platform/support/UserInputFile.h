// Input files that a netlist or a command names. Only a regular file is
// opened: a folder reads as empty text, a pipe blocks the run, a device such
// as /dev/zero never ends. What is read is bounded, as some regular files
// (those under /proc) report no size yet read on for gigabytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/support/YString.h"

class UserInputFile {
public:
  static constexpr std::uint64_t kDefaultLimit = std::uint64_t{1} << 30;

  // Opens the file for reading and records it as the current run's input
  // `what` ("digital source input file"); file() is null when it is refused
  // (the run writes it, say) or cannot be opened, and cause() says why.
  UserInputFile(const char* path, const char* what, std::uint64_t limit = kDefaultLimit);
  ~UserInputFile();
  UserInputFile(const UserInputFile&) = delete;
  UserInputFile& operator=(const UserInputFile&) = delete;

  // The stream; it ends (with its error flag set) at the limit.
  std::FILE* file() const { return file_; }
  // Why the file is not open, or why reading stopped at the limit: "it is a
  // folder", "it is not a regular file", "it is larger than 1 GB", "it is a
  // file the run writes ...", or the system's text of the open failure.
  const std::string& cause() const { return cause_; }
  // Reading reached the limit before the end of the file; cause() says so.
  bool overLimit() const { return overLimit_; }

private:
  static ssize_t readBounded(void* cookie, char* buffer, std::size_t size);
  static int close(void* cookie);

  int descriptor_ = -1;
  std::uint64_t remaining_ = 0;
  std::uint64_t limit_ = 0;
  bool overLimit_ = false;
  std::FILE* file_ = nullptr;
  std::string cause_;
};

// The test a file that is read whole by another reader (an XML file listed
// in an "append" list, say) must pass first: a regular file on a real file
// system. The files of /proc and /sys pass as regular files but give no
// size (0 bytes for /proc/self/pagemap, which reads gigabytes). Empty when
// the file may be read, else the message refusing it, naming the file as
// `what` ("sensitivity file") and the cause.
YString sp_UserInputRefusal(const YString& path, const char* what);
