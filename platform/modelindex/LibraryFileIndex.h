// The index of one library file: its definitions by kind and name, in the
// order of the file, with the file's size and time when it was read.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/support/SymbolLoc.h"
#include "platform/support/YString.h"

struct LibraryDefinition {
  SymbolLoc location;
  YString type; // the model type as written; "X" for a subcircuit
  int pins = -1; // a subcircuit's node count
  int count = 0; // definitions of the name in the file; the first one counts
};

struct LibraryFileIndex {
  using NameIndex = std::unordered_map<std::string, LibraryDefinition, NoCaseHash, NoCaseEqual>;

  YString path;
  bool readable = false;
  std::int64_t size = 0;
  std::int64_t modified = 0; // nanoseconds
  NameIndex models;
  NameIndex subcircuits;
  NameIndex parameters;
  // The models and subcircuits in file order: (is a subcircuit, name).
  std::vector<std::pair<bool, std::string>> order;
  // What reading the file found wrong, one message each.
  std::vector<std::string> diagnostics;
};

// Reads the file into an index (an unreadable file gives an index that says so).
LibraryFileIndex indexLibraryFile(const YString& path);
