// The model library: an index of the .model, .subckt and .param definitions
// of a list of library files, searched one library file after another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kelvar/SymbolLoc.h"
#include "platform/kelvar/YString.h"

class MessageHandler;

enum class LibraryDefinitionKind { Model, Subcircuit, Parameter };

class ModelLibrary {
public:
  // `handler` receives the diagnostics when `diagnostics` is set.
  ModelLibrary(std::vector<YString> files, bool diagnostics, MessageHandler* handler);

  // Indexes every file; called once before any search.
  void prepare();
  // The next nextLibrary moves to the first library file.
  void rewind();
  // Moves to the next library file; false when none is left.
  bool nextLibrary();
  // Whether the current library file defines the name for that kind; the
  // location then gives the definition's text. `found` counts the
  // definitions of that name in the file. The file hint is not used: every
  // file is searched in the order given.
  bool findDefinition(SymbolLoc& location, int& found, const YString& name, LibraryDefinitionKind kind,
                      int simulatorType, const YString& fileHint);

private:
  struct Definition {
    SymbolLoc location;
    int count = 0;
  };
  using NameIndex = std::unordered_map<std::string, Definition, NoCaseHash, NoCaseEqual>;
  struct FileIndex {
    YString path;
    bool readable = false;
    NameIndex models;
    NameIndex subcircuits;
    NameIndex parameters;
  };
  void indexFile(FileIndex& file);
  void diagnose(const std::string& text);

  std::vector<FileIndex> files_;
  bool diagnostics_;
  MessageHandler* handler_;
  std::size_t next_ = 0;
  FileIndex* current_ = nullptr;
};

std::shared_ptr<ModelLibrary> plm_CreateModelLibrary(const std::vector<YString>& files, bool diagnostics,
                                                     MessageHandler* handler);
