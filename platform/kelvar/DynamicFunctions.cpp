// The process's table of published functions, locked, built on first use so
// that static registrations of any library in any order find it.
#include "platform/kelvar/DynamicFunctions.h"

#include <map>
#include <mutex>
#include <string>

namespace {
using Function = void (*)();

struct Table {
  std::mutex mutex;
  std::multimap<std::string, Function> functions;
};

Table& table() {
  static Table* instance = new Table;
  return *instance;
}
} // namespace

RegisterDynFuncDef::RegisterDynFuncDef(const char* name, Function function, int) : name_(name), function_(function) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.functions.emplace(name, function);
}

RegisterDynFuncDef::~RegisterDynFuncDef() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto [first, last] = t.functions.equal_range(name_);
  for (auto it = first; it != last; ++it)
    if (it->second == function_) {
      t.functions.erase(it);
      return;
    }
}

Function sp_FindDynFunc(const char* name) {
  if (name == nullptr)
    return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const auto found = t.functions.find(name);
  return found == t.functions.end() ? nullptr : found->second;
}
