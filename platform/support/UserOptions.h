// The user-option store: application settings that modules register under a
// name with a type and default (MakeOption), that the user sets as text, and
// that the modules read back by type. Names compare without regard to case.
#pragma once

#include <limits>
#include <vector>

#include "platform/support/YString.h"

enum class UserOptionType { Bool, Int, Real, String };

// A static registration of one user option; the registration lasts for the
// object's lifetime. `cacheStatus` and `flag` are kept with the definition;
// `least` is the smallest value a number option may be set to.
class MakeOption {
public:
  MakeOption(const char* name, UserOptionType type, const char* defaultValue, int cacheStatus, bool flag,
             double least = -std::numeric_limits<double>::infinity());
  ~MakeOption();
  MakeOption(const MakeOption&) = delete;
  MakeOption& operator=(const MakeOption&) = delete;

private:
  const char* name_;
};

// Sets an option's value as text; an empty text goes back to the default.
void sp_SetUserOption(const char* name, const char* value);

// The value as text: the user's setting, else the registered default, else
// empty.
YString sp_GetStringOption(const char* name);
// The value as an integer (engineering notation, truncated); 0 when empty.
int sp_GetIntOption(const char* name);
// True for "true", "yes", "on" and non-zero numbers (case-blind).
bool sp_GetBoolOption(const char* name);

// One registered option as the store holds it.
struct UserOptionEntry {
  YString name;
  UserOptionType type = UserOptionType::String;
  YString defaultValue;
  YString value; // the user's setting, else the default
};

// Every registered option, in name order (case-blind).
std::vector<UserOptionEntry> sp_ListUserOptions();
// True when an option of the name is registered; *type is then its type.
bool sp_FindUserOption(const char* name, UserOptionType* type);
// What is wrong with the text as a value of the type; empty when it fits
// (booleans: true, false, yes, no, on, off, 1, 0; integers and reals in
// engineering notation, integers whole and within 32 bits; any text).
YString sp_CheckUserOptionValue(UserOptionType type, const char* value);
// What is wrong with the text as a value of the registered option: what
// sp_CheckUserOptionValue finds for its type, or a number below its least
// value; empty when it fits (or no such option is registered).
YString sp_CheckUserOptionSetting(const char* name, const char* value);
