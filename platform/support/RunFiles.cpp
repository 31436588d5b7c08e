// The registry of a run's inputs and outputs.
#include "platform/support/RunFiles.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// Keeps the files of a run in one list and answers each new input or output with an empty string
// or the reason it clashes. describe() turns a path into a canonical name and, for an existing
// file, its device and inode; find() looks for an earlier entry of the same file, and addInput and
// claimOutput judge the pair. The free functions pass the call to the registry set for the calling
// thread, so a thread on which none was set gets no checks.
thread_local RunFiles* currentFiles = nullptr;

constexpr const char* kNeverReplaced = ": a run's outputs never replace its inputs or one another";

} // namespace

RunFiles* sp_CurrentRunFiles() { return currentFiles; }

void sp_SetCurrentRunFiles(RunFiles* files) { currentFiles = files; }

bool RunFiles::describe(const YString& path, Entry& entry) {
  if (path.isEmpty())
    return false;
  struct stat info{};
  // stat follows links, so a link counts as the file it leads to. When stat fails the identity
  // stays 0, 0 and the entry is known by its path alone.
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode))
      return false;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path.str(), error);
  if (error)
    return false;
  // The part of the path that exists is resolved through its links and the rest is kept, so a file
  // still to be made gets a stable name: in /work, "./out.txt" becomes /work/out.txt.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  entry.path = (error ? absolute : canonical).lexically_normal().string();
  return true;
}

namespace {

// Whether the file at `path` is still the file of that identity: a file
// replaced by a rename or removed frees its inode, which a new file may get.
bool stillIdentifies(const std::string& path, unsigned long long device, unsigned long long inode) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

} // namespace

const RunFiles::Entry* RunFiles::find(const Entry& entry) const {
  // The identity finds a file reached by a second hard link, which the path cannot. An inode of 0
  // is left out, or two files that do not exist yet would match each other.
  for (const Entry& known : entries_)
    if (known.path == entry.path || (entry.inode != 0 && known.inode == entry.inode &&
                                     known.device == entry.device &&
                                     stillIdentifies(known.path, known.device, known.inode)))
      return &known;
  return nullptr;
}

std::string RunFiles::Entry::named() const { return user.empty() ? what : what + " of " + user; }

YString RunFiles::addInput(const YString& path, const char* what) {
  Entry entry;
  if (!describe(path, entry))
    return YString();
  entry.what = what;
  // Search and insertion share one lock, so two threads cannot both claim a file as new. The entry
  // found points into the vector and is valid only while the lock is held.
  std::lock_guard lock(mutex_);
  const Entry* known = find(entry);
  if (!known) {
    entries_.push_back(std::move(entry));
    return YString();
  }
  // Reading the same file again is no clash.
  if (!known->output)
    return YString();
  return YString("it is a file the run writes (its " + known->named() + ")" + kNeverReplaced);
}

YString RunFiles::claimOutput(const YString& path, const char* what, const YString& user) {
  Entry entry;
  if (!describe(path, entry))
    return YString();
  entry.what = what;
  entry.user = user.str();
  entry.output = true;
  std::lock_guard lock(mutex_);
  const Entry* known = find(entry);
  if (!known) {
    entries_.push_back(std::move(entry));
    return YString();
  }
  // A writer claims its output again each time it opens it.
  if (known->output && known->what == entry.what &&
      (known->user.empty() || entry.user.empty() || known->user == entry.user))
    return YString();
  // The wording depends on the earlier entry: another output of the run, or an input it reads.
  const std::string clash = known->output ? "the run's " + known->named() + " too"
                                          : "a file the run reads (its " + known->what + ")";
  return YString("The " + entry.what + " '" + path.str() + "'" + (entry.user.empty() ? "" : " of " + entry.user) +
                 " is " + clash + kNeverReplaced);
}

YString sp_RecordRunInput(const YString& path, const char* what) {
  RunFiles* files = sp_CurrentRunFiles();
  return files ? files->addInput(path, what) : YString();
}

YString sp_ClaimRunOutput(const YString& path, const char* what, const YString& user) {
  RunFiles* files = sp_CurrentRunFiles();
  return files ? files->claimOutput(path, what, user) : YString();
}
