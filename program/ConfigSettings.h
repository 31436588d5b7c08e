// The persistent configuration settings: named values in sections, kept in
// the INI file "sim.ini" of the configuration location.
#pragma once

#include "platform/support/YString.h"

// True when the key is present in the section; *value is then its text
// (otherwise it is emptied).
bool cfgman_GetConfigSetting(const char* section, const char* key, YString* value);
// Writes the key's text; a null value removes the key.
void cfgman_WriteConfigSetting(const char* section, const char* key, const char* value);
