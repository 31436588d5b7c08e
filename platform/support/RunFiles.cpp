// The registry of a run's inputs and outputs.
#include "platform/support/RunFiles.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

thread_local RunFiles* currentFiles = nullptr;

} // namespace

RunFiles* sp_CurrentRunFiles() { return currentFiles; }

void sp_SetCurrentRunFiles(RunFiles* files) { currentFiles = files; }

bool RunFiles::describe(const YString& path, Entry& entry) {
  if (path.isEmpty())
    return false;
  struct stat info{};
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
  for (const Entry& known : entries_)
    if (known.path == entry.path || (entry.inode != 0 && known.inode == entry.inode &&
                                     known.device == entry.device &&
                                     stillIdentifies(known.path, known.device, known.inode)))
      return &known;
  return nullptr;
}

void RunFiles::addInput(const YString& path) {
  Entry entry;
  if (!describe(path, entry))
    return;
  std::lock_guard lock(mutex_);
  if (!find(entry))
    entries_.push_back(std::move(entry));
}

YString RunFiles::claimOutput(const YString& path, const char* what) {
  Entry entry;
  if (!describe(path, entry))
    return YString();
  entry.what = what;
  std::lock_guard lock(mutex_);
  const Entry* known = find(entry);
  if (!known) {
    entries_.push_back(std::move(entry));
    return YString();
  }
  if (known->what == entry.what)
    return YString();
  const std::string clash = known->what.empty() ? "a file the run reads" : "the run's " + known->what + " too";
  return YString(std::string("The ") + what + " '" + path.str() + "' is " + clash +
                 ": a run's outputs never replace its inputs or one another");
}
