// The files one run reads and writes, by canonical path and file identity,
// so that no output of the run replaces one of its inputs (the netlist, the
// files it includes or reads) or another of its outputs. Devices are left
// out: writing /dev/null twice destroys nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class RunFiles {
public:
  // Records a file the run reads.
  void addInput(const YString& path);
  // Records the output `what` ("report file") at `path`; the message that
  // refuses it when the path is an input of the run or a different output
  // of it, else empty. The same output claimed again is no clash.
  YString claimOutput(const YString& path, const char* what);

private:
  struct Entry {
    std::string path; // canonical
    unsigned long long device = 0, inode = 0; // 0, 0 while the file does not exist
    std::string what; // empty for an input
  };
  // The entry of the path: false for a path that names no regular file
  // and cannot name one (a device, a pipe, a folder).
  static bool describe(const YString& path, Entry& entry);
  const Entry* find(const Entry& entry) const;

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The files of the calling thread's current run; null outside a run.
RunFiles* sp_CurrentRunFiles();
// Makes `files` (null: none) the calling thread's current run's files; the
// run control sets it with its current simulation.
void sp_SetCurrentRunFiles(RunFiles* files);
