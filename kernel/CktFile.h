// Files that device code opens through the host services: every further
// opener of a file being written gets a temporary file of its own, merged into
// the real file (in order of opening) when the last one closes; "<listfile>"
// gives a temporary file whose text joins the run's list file at job end.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/CktLocalData.h"
#include "platform/support/YString.h"

class CktFile : public CktLocalData {
public:
  static constexpr const char* kLocalDataName = "CktFile";
  static constexpr int kMaxListFileRequests = 128;

  explicit CktFile(Circuit*) {}
  // Closes what is still open, merging every shared file and removing its
  // temporary files.
  ~CktFile() override;

  // Phase 3 adds the text of each "<listfile>" to the run's list file.
  bool onJobPhase(Circuit* circuit, JOB* job, int phase, MessageHandler* handler) override;

  FILE* open(const char* name, const char* mode);
  void close(FILE* stream);

  struct TempFile {
    FILE* file;
    std::string path;
  };
  struct SharedFile {
    std::string path;
    std::string mode;
    int users = 0;
    FILE* file = nullptr;
    std::vector<TempFile> extraOpeners; // in order of opening
  };
  struct ListFileRequest {
    std::string tempPath;
    std::string mode;
  };

  // The run's list file (may be null), set by run control for the job.
  FILE* listFile = nullptr;
  std::vector<ListFileRequest> listFileRequests;

private:
  FILE* openShared(const std::string& path, const std::string& mode);
  void release(SharedFile& shared);
  SharedFile* find(const std::string& path, const std::string& mode);

  std::unordered_map<std::string, SharedFile> files_; // keyed by path and mode (mode case-blind)
  std::unordered_map<FILE*, std::string> handles_;    // stream -> key of its shared file
  std::unordered_map<FILE*, bool> readers_;           // streams opened for reading: never shared
};

FILE* devif_OpenFile(Circuit* circuit, const char* name, const char* mode);
void devif_CloseFile(Circuit* circuit, FILE* stream);
// Records the list-file stream of the run that the circuit's next job belongs to.
void CKTsetRunListFile(Circuit* circuit, FILE* listFile);
