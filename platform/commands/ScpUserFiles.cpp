// The table of files that scripts hold open, shared by every thread.
#include "platform/commands/ScpUserFiles.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The mutex guards both the map and lastNumber. Numbers only count up, so a closed file's number
// is not handed out again for the next one opened.
struct UserFiles {
  std::mutex mutex;
  std::map<int, std::FILE*> files;
  int lastNumber = 0;
};

UserFiles& userFiles() {
  static UserFiles* instance = new UserFiles;
  return *instance;
}

// The fopen mode of the script's mode letters.
std::string openMode(const char* mode) {
  // The last of r, w and a wins and + may stand anywhere: "rw" gives "w", "+a" gives "a+", and
  // null gives "r".
  char kind = 'r';
  bool update = false;
  for (const char* c = mode ? mode : ""; *c; ++c) {
    if (*c == 'r' || *c == 'w' || *c == 'a')
      kind = *c;
    else if (*c == '+')
      update = true;
  }
  return std::string(1, kind) + (update ? "+" : "");
}

} // namespace

int scp_OpenUserFile(const char* path, const char* mode) {
  if (!path || !*path)
    return 0;
  // Opening happens before the lock is taken, so a slow open does not hold up other threads, and a
  // failed one uses up no number.
  std::FILE* file = std::fopen(path, openMode(mode).c_str());
  if (!file)
    return 0;
  UserFiles& table = userFiles();
  std::lock_guard lock(table.mutex);
  const int number = ++table.lastNumber;
  table.files[number] = file;
  return number;
}

// The table keeps ownership: callers close through scp_CloseUserFile, since a direct fclose would
// leave a dead pointer in the map.
std::FILE* scp_GetUserFile(int number) {
  UserFiles& table = userFiles();
  std::lock_guard lock(table.mutex);
  const auto found = table.files.find(number);
  return found == table.files.end() ? nullptr : found->second;
}

bool scp_CloseUserFile(int number) {
  std::FILE* file = nullptr;
  {
    UserFiles& table = userFiles();
    std::lock_guard lock(table.mutex);
    const auto found = table.files.find(number);
    if (found == table.files.end())
      return false;
    file = found->second;
    // Removing the entry under the lock lets only one of two simultaneous callers reach fclose,
    // which then runs unlocked.
    table.files.erase(found);
  }
  std::fclose(file);
  return true;
}
