// The shared libraries (or other files) of a folder, in the fixed order in
// which they are loaded: file names in ascending byte order.
#pragma once

#include "platform/support/YString.h"
#include "platform/support/YVector.h"

// Appends the full paths of the ".so" files of `folder` (a relative folder is
// beside the program; logical paths are translated); returns how many.
int sp_SearchDLLs(YVector<YString>& result, const char* folder);
// The same for the files whose names match the shell pattern (e.g. "*.qzdev"),
// leaving out the file names listed in `exclusions`.
int sp_SearchDLLs(YVector<YString>& result, const char* folder, const char* pattern,
                  const YVector<YString>& exclusions);
