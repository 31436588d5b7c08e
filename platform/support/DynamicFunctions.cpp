// The process's table of published functions and of the requests for them,
// locked, built on first use so that static registrations of any library in
// any order find it.
#include "platform/support/DynamicFunctions.h"

#include <map>
#include <mutex>
#include <string>

namespace {
using Function = void (*)();

// A request with its slot's type erased: only `assign`, instantiated for that type, may write
// through `slot`. `owner` identifies the entry when its registration is destroyed.
struct Request {
  const RegisterDynFuncCall* owner;
  std::string name;
  void* slot;
  RegisterDynFuncCall::Assign assign;
  bool critical;
  const char* file;
  int line;
};

// `mutex` guards both maps. The methods ending in Locked expect the caller to hold it and must not
// take it themselves, since std::mutex is not recursive.
struct Table {
  std::mutex mutex;
  std::multimap<std::string, Function> functions;
  std::multimap<std::string, Request> requests;

  Function findLocked(const std::string& name) const {
    const auto found = functions.find(name);
    return found == functions.end() ? nullptr : found->second;
  }
  // Points every request for the name at its current publication.
  void resolveLocked(const std::string& name) {
    // A null result is assigned too, which is how the slots are cleared once the last publication
    // of a name goes.
    const Function function = findLocked(name);
    auto [first, last] = requests.equal_range(name);
    for (auto it = first; it != last; ++it)
      it->second.assign(it->second.slot, function);
  }
};

Table& table() {
  // Not deleted, so registrations destroyed during process exit still find a live table whatever
  // the order of static destruction.
  static Table* instance = new Table;
  return *instance;
}

DynamicFunctionInfo requestInfo(const Table& t, const Request& r) {
  const auto count = static_cast<int>(t.functions.count(r.name));
  return {YString(r.name), YString("requested"), YString(r.file ? r.file : ""), r.line,
          YString(count > 0 ? "resolved" : "unresolved"), YString(r.critical ? "critical" : "optional"), count};
}
} // namespace

RegisterDynFuncDef::RegisterDynFuncDef(const char* name, Function function, int) : name_(name), function_(function) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.functions.emplace(name, function);
  t.resolveLocked(name);
}

RegisterDynFuncDef::~RegisterDynFuncDef() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto [first, last] = t.functions.equal_range(name_);
  // Removes a single entry: if the same function is published twice under one name, destroying one
  // registration leaves the other's entry and the count drops from 2 to 1.
  for (auto it = first; it != last; ++it)
    if (it->second == function_) {
      t.functions.erase(it);
      break;
    }
  // Must follow the erase, so that the slots move to a remaining publication or become null.
  t.resolveLocked(name_);
}

Function sp_FindDynFunc(const char* name) {
  if (name == nullptr)
    return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.findLocked(name);
}

RegisterDynFuncCall::RegisterDynFuncCall(const char* name, void* slot, Assign assign, bool critical, const char* file,
                                         int line) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const std::string key(name ? name : "");
  t.requests.emplace(key, Request{this, key, slot, assign, critical, file, line});
  // Fills the slot at once from a function published earlier; a later one reaches it through
  // resolveLocked, so either order of registration works.
  assign(slot, t.findLocked(key));
}

RegisterDynFuncCall::~RegisterDynFuncCall() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // Found by owner because the object itself keeps no name to look up.
  for (auto it = t.requests.begin(); it != t.requests.end(); ++it)
    if (it->second.owner == this) {
      t.requests.erase(it);
      return;
    }
}

void sp_GetDynamicFunctionInfo(std::vector<DynamicFunctionInfo>& out) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (const auto& [name, function] : t.functions)
    out.push_back({YString(name), YString("published"), YString(), 0, YString("resolved"), YString(),
                   static_cast<int>(t.functions.count(name))});
  for (const auto& [name, request] : t.requests)
    out.push_back(requestInfo(t, request));
}

void sp_GetUnresolvedDynamicFunctions(std::vector<DynamicFunctionInfo>& out, bool criticalOnly) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (const auto& [name, request] : t.requests)
    if (t.functions.count(name) == 0 && (request.critical || !criticalOnly))
      out.push_back(requestInfo(t, request));
}
