// Renaming the top-level definitions of a library file whose names are also
// defined in another library group: the file is rewritten in place with the
// new names (old name plus a suffix), a comment line records each, and the
// file as it was is kept as a backup ("models.lib" -> "models.~lib").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/support/YString.h"

class MessageHandler;

struct RenameOptions {
  FILE* catalog = nullptr;     // general catalogue, read
  FILE* userCatalog = nullptr; // user catalogue, appended to
  FILE* log = nullptr;
  bool report = false; // print progress messages
  bool check = false;  // analyse only: write no library file and no catalogue line
};

// Renames files; 0 on success, as std::rename.
using FileRenameFunction = int (*)(const char* from, const char* to);

// The model or subcircuit that a device line refers to; empty when none.
YString deviceLineModelName(const YString& deviceWord, const std::string& rest);

// False, after a message, when a file could not be read or its new text not
// put in place.
bool renameLibraryDuplicates(const std::vector<YString>& files, const YString& suffix, const RenameOptions& options,
                             MessageHandler* handler, FileRenameFunction renameFile = std::rename);
