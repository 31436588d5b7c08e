// The process-wide store of user options and their settings.
#include "platform/support/UserOptions.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/support/EngNumber.h"

namespace {

struct Definition {
  UserOptionType type;
  std::string defaultValue;
  int cacheStatus;
  bool flag;
};

struct Store {
  std::mutex mutex;
  std::unordered_map<std::string, Definition, NoCaseHash, NoCaseEqual> definitions;
  std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual> settings;
};

Store& store() {
  static Store instance;
  return instance;
}

} // namespace

MakeOption::MakeOption(const char* name, UserOptionType type, const char* defaultValue, int cacheStatus, bool flag)
    : name_(name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.definitions[name] = Definition{type, defaultValue ? defaultValue : "", cacheStatus, flag};
}

MakeOption::~MakeOption() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.definitions.erase(name_);
}

void sp_SetUserOption(const char* name, const char* value) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (!value || !*value)
    s.settings.erase(name);
  else
    s.settings[name] = value;
}

YString sp_GetStringOption(const char* name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (auto it = s.settings.find(std::string_view(name)); it != s.settings.end())
    return YString(it->second);
  if (auto it = s.definitions.find(std::string_view(name)); it != s.definitions.end())
    return YString(it->second.defaultValue);
  return YString();
}

int sp_GetIntOption(const char* name) {
  const YString value = sp_GetStringOption(name);
  return static_cast<int>(sp_ConvertEngToReal(value.c_str()));
}

bool sp_GetBoolOption(const char* name) {
  const YString value = sp_GetStringOption(name);
  if (value.equalsNoCase("true") || value.equalsNoCase("yes") || value.equalsNoCase("on"))
    return true;
  return sp_ConvertEngToReal(value.c_str()) != 0.0;
}
