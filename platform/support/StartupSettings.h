// Start-up settings: values the program reads before it knows its
// configuration location, kept in "startup.ini" in the default configuration
// folder as "[Section]" headings with "name=value" lines.
#pragma once

#include "platform/support/YString.h"

// The value of `name` in `section` (letter case ignored in both); empty when
// the file, the section or the name does not exist.
YString cfgman_GetStartupSetting(const char* section, const char* name);
