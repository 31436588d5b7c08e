// The process-wide table of sensitivity data files by identifier, locked
// because runs on parallel threads reach it.
#include "statistics/SensitivityFileTable.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<std::string, YString, NoCaseHash, NoCaseEqual> files;
};

Table& table() {
  static Table instance;
  return instance;
}

} // namespace

void registerSensitivityFile(const YString& sensitivityId, const YString& fileName) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.files[sensitivityId.str()] = fileName;
}

YString registeredSensitivityFile(const YString& sensitivityId) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto found = t.files.find(sensitivityId.str());
  return found == t.files.end() ? YString() : found->second;
}
