// Path helpers: splitting a path into its parts, the logical paths
// ("%EXEPATH%", "%SHAREPATH%", "%TEMPPATH%", "%QZDOCSPATH%"), folders beside
// the program, and the name a shared library goes by.
#pragma once

#include "platform/support/YString.h"

// The parts of a path; joined in order they give the path back. The folder
// keeps its trailing '/', the extension its leading '.'; the drive is always
// empty here.
struct PathName {
  YString drive;
  YString folder;
  YString name;
  YString extension;
};

PathName sp_SplitPath(const char* path);

// The canonical path of a file: relative paths taken from the working
// folder, links resolved where the file exists. Files compare by it.
YString sp_GetFullPath(const YString& path);

// The folder of the running program, without a trailing '/'.
YString sp_GetExecutableFolder();
// The first folder named "share" in `startFolder` or one of its ancestors, so
// that a build tree works without installation; `startFolder`/../share when
// there is none.
YString sp_FindShareFolder(const char* startFolder);
// Replaces a logical path name at the start of `path` (compared without regard
// to case, followed by the end or '/'); other paths come back unchanged.
YString sp_TranslateSystemPath(const char* path);

// The default folder of the persistent configuration: "$XDG_CONFIG_HOME/sim",
// or "~/.config/sim" when that variable is not set.
YString sp_GetDefaultConfigFolder();
// A folder as the library search and loading take it: logical names
// translated, relative folders taken beside the program.
YString sp_ResolveProgramFolder(const char* folder);
// The name a shared library goes by: its file name without the folder, a
// leading "lib" and the ".so" suffix (with any version after it) or, for other
// files, the extension.
YString sp_CrackSharedLibraryName(const char* path);
