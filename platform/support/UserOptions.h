// The user-option store: application settings that modules register under a
// name with a type and default (MakeOption), that the user sets as text, and
// that the modules read back by type. Names compare without regard to case.
#pragma once

#include "platform/support/YString.h"

enum class UserOptionType { Bool, Int, Real, String };

// A static registration of one user option; the registration lasts for the
// object's lifetime. `cacheStatus` and `flag` are kept with the definition.
class MakeOption {
public:
  MakeOption(const char* name, UserOptionType type, const char* defaultValue, int cacheStatus, bool flag);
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
