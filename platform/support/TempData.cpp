// The temporary data folder, its files and their removal.
#include "platform/support/TempData.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/support/EndingSignals.h"
#include "platform/support/LifeLock.h"
#include "platform/support/PathNames.h"
#include "platform/support/PrivateFolder.h"
#include "platform/support/UniqueFile.h"
#include "platform/support/UserOptions.h"

namespace {

constexpr const char* kMarkPrefix = "sim";
// The file of a mark that its process holds locked for its life.
constexpr const char* kLiveName = "live";

// A folder per user: a shared name in a shared folder could be taken first
// by another user.
const std::string& defaultFolderText() {
  static const std::string text = "%TEMPPATH%/QuorvaneTempData-" + std::to_string(getuid());
  return text;
}

const MakeOption kTempDataDir("TempDataDir", UserOptionType::String, defaultFolderText().c_str(), 0, true);
const MakeOption kGroupDelete("SimDataGroupDelete", UserOptionType::String, "OnDelete", 0, false);

// The folders this process made marked files in, for a signal handler to
// clear: fixed storage and lock-free states only, as a handler may touch
// nothing else. A file is found by its mark, so the files a writer makes
// beside one (under its name and a further ending) go with it.
constexpr int kFolders = 8;
constexpr std::size_t kFolderBytes = 1024;
struct FolderSlot {
  std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a folder
  char path[kFolderBytes];
};
FolderSlot folders[kFolders];
static_assert(std::atomic<int>::is_always_lock_free);
// The process whose mark the slots serve, and its mark; a child of this
// process that ends without exec does not clear its parent's files.
std::atomic<pid_t> markOwner{0};
char markText[32];
std::size_t markBytes = 0;

// The process's id and a part of its own: a process of the same id in
// another PID namespace that shares the folder has another mark.
std::string ownMark() {
  static const std::string own = sp_UniqueNamePart();
  return kMarkPrefix + std::to_string(getpid()) + "-" + own + "-";
}

// Removes the marked files of one folder: system calls only.
void clearFolder(const char* folder) {
  const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0)
    return;
  alignas(8) char buffer[4096];
  for (ssize_t got = getdents64(directory, buffer, sizeof buffer); got > 0;
       got = getdents64(directory, buffer, sizeof buffer)) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (std::strncmp(entry->d_name, markText, markBytes) == 0)
        unlinkat(directory, entry->d_name, 0);
      at += entry->d_reclen;
    }
  }
  close(directory);
}

void clearFolders() {
  if (markOwner.load() != getpid())
    return;
  for (FolderSlot& slot : folders)
    if (slot.state.load() == 2)
      clearFolder(slot.path);
}

// Makes the mark's live file in the folder and locks it for the process's
// life (the descriptor is never closed). It is locked under a name of no
// mark first, so that no clean-up ever finds it unlocked.
void holdLifeLock(const std::string& folder) {
  std::string made;
  const int descriptor = sp_CreateUniqueFile(folder + "/.live-", "", made, 0600);
  if (descriptor < 0)
    return;
  const bool held =
      sp_TakeLifeLock(descriptor) && link(made.c_str(), (folder + "/" + markText + kLiveName).c_str()) == 0;
  unlink(made.c_str());
  if (!held)
    close(descriptor);
}

// Notes a folder that holds marked files of this process.
void noteFolder(const std::string& folder) {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string mark = ownMark();
    std::memcpy(markText, mark.c_str(), mark.size() + 1);
    markBytes = mark.size();
    markOwner.store(getpid());
    sp_CleanUpOnEndingSignals(clearFolders);
    std::atexit(clearFolders);
  });
  static std::mutex* lock = new std::mutex; // kept to the process's end
  const std::lock_guard guard(*lock);
  if (folder.size() >= kFolderBytes)
    return;
  for (FolderSlot& slot : folders)
    if (slot.state.load() == 2 && folder == slot.path)
      return;
  for (FolderSlot& slot : folders) {
    int expected = 0;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, folder.c_str(), folder.size() + 1);
      slot.state.store(2);
      holdLifeLock(folder);
      return;
    }
  }
}

// The process id of a marked name, or 0; `mark` gets the mark (the name up
// to the dash after the process's own part), empty when there is none.
unsigned long markedProcess(const char* name, std::string& mark) {
  const std::size_t prefixBytes = std::strlen(kMarkPrefix);
  if (std::strncmp(name, kMarkPrefix, prefixBytes) != 0)
    return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long pid = std::strtoul(name + prefixBytes, &end, 10);
  if (end == name + prefixBytes || *end != '-' || errno != 0 || pid > INT_MAX)
    return 0;
  const char* markEnd = std::strchr(end + 1, '-');
  mark = markEnd ? std::string(name, markEnd + 1) : std::string();
  return pid;
}

// Whether the process of the mark holds its live file locked: it lives,
// whichever PID namespace it runs in.
bool markHeld(int folder, const std::string& mark) {
  if (mark.empty())
    return false;
  const int descriptor = openat(folder, (mark + kLiveName).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const bool held = !sp_TakeLifeLock(descriptor);
  close(descriptor);
  return held;
}

std::string folderText() {
  const YString setting = sp_GetStringOption("TempDataDir");
  return sp_TranslateSystemPath(setting.isEmpty() ? defaultFolderText().c_str() : setting.c_str()).str();
}

} // namespace

YString sp_TempDataFolder(std::string* cause) {
  const std::string folder = folderText();
  std::string why;
  if (!sp_MakePrivateFolder(folder, why)) {
    if (cause)
      *cause = "Cannot use the temporary data folder '" + folder + "': " + why;
    return YString();
  }
  return YString(folder);
}

bool sp_TempDataGoesAway() { return sp_GetStringOption("SimDataGroupDelete").equalsNoCase("OnDelete"); }

int sp_CreateTempDataFile(const std::string& name, const std::string& suffix, std::string& path, std::string& cause) {
  const bool removable = sp_TempDataGoesAway();
  const YString folder = sp_TempDataFolder(&cause);
  if (folder.isEmpty())
    return -1;
  // A removable file carries the process's mark in front, the unique part
  // after it; a kept one has its unique part after the name.
  const std::string stem = folder.str() + "/" + (removable ? ownMark() : name + "_");
  const std::string tail = (removable ? "-" + name : std::string()) + suffix;
  // Noted before the file exists, so that a signal in between leaves nothing.
  if (removable)
    noteFolder(folder.str());
  const int descriptor = sp_CreateUniqueFile(stem, tail, path, 0600);
  if (descriptor >= 0)
    return descriptor;
  if (errno == EEXIST)
    cause = "Cannot create a file of a new name in the temporary data folder '" + folder.str() + "'";
  else
    cause = "Cannot create a file in the temporary data folder '" + folder.str() + "': " + std::strerror(errno);
  return -1;
}

void sp_RemoveOrphanedTempData() {
  const std::string folder = folderText();
  DIR* entries = opendir(folder.c_str());
  if (!entries)
    return;
  struct stat info {};
  // Only a folder of this user's own is cleared.
  if (fstat(dirfd(entries), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
    closedir(entries);
    return;
  }
  std::string mark;
  while (const dirent* entry = readdir(entries)) {
    const unsigned long pid = markedProcess(entry->d_name, mark);
    if (pid == 0 || fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != getuid())
      continue;
    // Only a process that is gone for certain leaves its files to others:
    // none of this namespace has its id (a file of this process's id is one
    // an earlier process of that id left) and none holds its mark's lock.
    if (static_cast<pid_t>(pid) != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
      continue;
    if (markHeld(dirfd(entries), mark))
      continue;
    unlinkat(dirfd(entries), entry->d_name, 0);
  }
  closedir(entries);
}
