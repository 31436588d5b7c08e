// The process-wide store of user options and their settings.
#include "platform/support/UserOptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/support/EngNumber.h"
#include "platform/support/PrintfArg.h"

namespace {

// Keeps two maps behind one mutex: the definitions, which MakeOption objects add and remove, and
// the settings, the texts given by the user. A read takes the setting first, then the registered
// default, then an empty text, and the typed readers convert that text anew at each call.
// sp_SetUserOption checks neither name nor value, so a caller that wants them checked does so
// first. As the maps are separate, a setting can come before its option is registered, and it
// stays when the registration ends.
struct Definition {
  UserOptionType type;
  std::string defaultValue;
  int cacheStatus;
  bool flag;
  double least;
};

struct Store {
  std::mutex mutex;
  std::unordered_map<std::string, Definition, NoCaseHash, NoCaseEqual> definitions;
  std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual> settings;
};

Store& store() {
  // Built on first use, so a static MakeOption in any source file can register during start-up. It
  // is complete before that object's constructor ends, and is therefore destroyed after it.
  static Store instance;
  return instance;
}

} // namespace

// The object keeps only the pointer to the name, which its destructor reads again, so the text
// must live as long as the object, as a string literal does. Registering a name again replaces its
// definition.
MakeOption::MakeOption(const char* name, UserOptionType type, const char* defaultValue, int cacheStatus, bool flag,
                       double least)
    : name_(name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.definitions[name] = Definition{type, defaultValue ? defaultValue : "", cacheStatus, flag, least};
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

std::vector<UserOptionEntry> sp_ListUserOptions() {
  std::vector<UserOptionEntry> entries;
  {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // The walk follows the definitions, so a setting for an unregistered name is not listed.
    for (const auto& [name, definition] : s.definitions) {
      const auto set = s.settings.find(name);
      entries.push_back(UserOptionEntry{YString(name), definition.type, YString(definition.defaultValue),
                                        YString(set != s.settings.end() ? set->second : definition.defaultValue)});
    }
  }
  // The hash map has no useful order. The entries are copies, so sorting them needs no lock.
  std::sort(entries.begin(), entries.end(), [](const UserOptionEntry& a, const UserOptionEntry& b) {
    return sp_CompareNoCase(a.name.view(), b.name.view()) < 0;
  });
  return entries;
}

bool sp_FindUserOption(const char* name, UserOptionType* type) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  const auto it = s.definitions.find(std::string_view(name));
  if (it == s.definitions.end())
    return false;
  if (type)
    *type = it->second.type;
  return true;
}

namespace {

// The number the whole text gives, unit letters after it allowed as everywhere else.
bool readNumber(const char* text, double& value) {
  const char* end = text;
  value = sp_ConvertEngToReal(text, &end);
  // An unmoved end means that no number was read.
  if (end == text || !std::isfinite(value))
    return false;
  for (; *end; ++end)
    if (!((*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z')))
      return false;
  return true;
}

} // namespace

YString sp_CheckUserOptionValue(UserOptionType type, const char* value) {
  const std::string_view text(value ? value : "");
  double number = 0.0;
  switch (type) {
  case UserOptionType::Bool:
    // Only these words pass, so "2" is refused here although sp_GetBoolOption takes a non-zero
    // number as true.
    for (const char* word : {"true", "false", "yes", "no", "on", "off", "1", "0"})
      if (sp_EqualNoCase(text, word))
        return YString();
    return YString("true, false, yes, no, on, off, 1 or 0 expected");
  case UserOptionType::Int:
    // Comparing with the floor refuses 2.5, and the bounds are those of a signed 32-bit integer:
    // 2147483647 passes, 2147483648 does not.
    if (!readNumber(value, number) || number != std::floor(number) || number < -2147483648.0 ||
        number > 2147483647.0)
      return YString("a whole number within 32 bits expected");
    return YString();
  case UserOptionType::Real:
    if (!readNumber(value, number))
      return YString("a finite number expected");
    return YString();
  case UserOptionType::String:
    return YString();
  }
  return YString();
}

YString sp_CheckUserOptionSetting(const char* name, const char* value) {
  Definition definition{};
  {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.definitions.find(std::string_view(name));
    if (it == s.definitions.end())
      return YString();
    // The definition is copied so that the checks below run without the lock.
    definition = it->second;
  }
  if (YString wrong = sp_CheckUserOptionValue(definition.type, value); !wrong.isEmpty())
    return wrong;
  const bool number = definition.type == UserOptionType::Int || definition.type == UserOptionType::Real;
  // With a least value of 1, "1" passes and "0" is refused; the default, minus infinity, refuses
  // no finite number.
  if (number && sp_ConvertEngToReal(value) < definition.least)
    return YString(PrintfBuf::printf("a number not below %g expected", {PrintfArg(definition.least)}));
  return YString();
}
