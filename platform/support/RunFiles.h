// The files one run reads and writes, by canonical path and file identity,
// so that no output of the run replaces one of its inputs (the netlist, the
// files it includes or reads) or another of its outputs, whichever of the
// two is met first. Devices are left out: writing /dev/null twice destroys
// nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class RunFiles {
public:
  // Records the input `what` ("included file") at `path`; why it may not be
  // read ("it is a file the run writes (its data file): ...") when the path
  // is an output of the run, else empty.
  YString addInput(const YString& path, const char* what);
  // Records the output `what` ("report file") that `user` ("logic block
  // 'A1'"; empty: the run) writes at `path`; the message that refuses it
  // when the path is an input of the run, an output of another kind or one
  // of another user, else empty. The same output claimed again is no clash.
  YString claimOutput(const YString& path, const char* what, const YString& user = YString());

private:
  struct Entry {
    std::string path; // canonical
    unsigned long long device = 0, inode = 0; // 0, 0 while the file does not exist
    std::string what;
    std::string user; // who writes an output; empty for the run itself
    bool output = false;
    // "trace file of logic block 'A1'"
    std::string named() const;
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

// Records a file that the calling thread's current run reads; why it may
// not be read (RunFiles::addInput), empty outside a run. Every reader of a
// file a user names records it here before reading.
YString sp_RecordRunInput(const YString& path, const char* what);
// Claims an output of the calling thread's current run for `user`; the
// message refusing it (RunFiles::claimOutput), empty outside a run.
YString sp_ClaimRunOutput(const YString& path, const char* what, const YString& user);
