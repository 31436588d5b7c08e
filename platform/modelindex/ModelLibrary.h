// The model library: an index of the .model, .subckt and .param definitions
// of library files, searched one library group after another. A group is one
// library specification: a file, or a folder with '*' standing for a file
// name or an extension ("/models/*.lib"), whose matching files are searched in
// name order. File indexes are kept for the process and read again only when
// a file changes on disk, so that libraries made for each operation share them.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/support/SymbolLoc.h"
#include "platform/support/YHashTable.h"
#include "platform/support/YList.h"
#include "platform/support/YString.h"
#include "platform/modelindex/CatalogEntry.h"

class MessageHandler;

enum class LibraryDefinitionKind { Model, Subcircuit, Parameter };

struct LibraryFileIndex;

class ModelLibrary {
public:
  // An empty list means the configured library specifications. `handler`
  // receives the diagnostics when `diagnostics` is set.
  ModelLibrary(std::vector<YString> files, bool diagnostics, MessageHandler* handler);

  // Reads every file of the groups again, whether it changed or not.
  void rebuildIndex();
  // Indexes the groups' files (from the process's indexes when unchanged);
  // called once before any search.
  void loadLibrary();
  // The next nextGroup moves to the first group.
  void rewindGroups();
  // Moves to the next group that has a readable file; false when none is left.
  bool nextGroup();
  // Whether the current group defines the name for that kind; the location
  // then gives the definition's file, group specification, name as written,
  // byte range and line. `pins` is a subcircuit's node count, else -1. A
  // preferred file (name with extension, or a path) is searched first.
  bool findDefinition(SymbolLoc& location, int& pins, const YString& name, LibraryDefinitionKind kind,
                      int simulatorType, const YString& preferredFile);
  // Adds the current group's models and subcircuits to the table; a name the
  // table already holds is not added again but goes into `duplicates`.
  void collectEntries(CatalogTable& table, YHashTable<YString, int>* duplicates);
  // Writes the current group's definitions, one "name;type;file;line" per line.
  void listModels(std::ostream& out);
  // The files of every group, in search order.
  void getModelFiles(YList<YString>& files);
  // Remove from or add to the configured specifications; the count changed.
  int removeModelFiles(const YList<YString>& files);
  int addModelFiles(const YList<YString>& files);
  // Whether a file of the groups appeared, went or changed since it was indexed.
  bool hasChanged();
  // A text that changes whenever the files of the groups change; the full
  // form also names each file with its size and time.
  void getIdStamp(YString& stamp, bool full);
  // The problems met while indexing, process-wide, until cleared.
  void getErrors(std::vector<YString>& errors);
  void clearErrors();

private:
  struct Group {
    YString specification;
    std::vector<std::shared_ptr<const LibraryFileIndex>> files;
  };
  void loadGroups(bool rebuild);
  void diagnose(const std::string& text);

  std::vector<YString> specifications_;
  std::vector<Group> groups_;
  bool diagnostics_;
  MessageHandler* handler_;
  std::size_t next_ = 0;
  Group* current_ = nullptr;
};

std::shared_ptr<ModelLibrary> plm_CreateModelLibrary(const std::vector<YString>& files, bool diagnostics,
                                                     MessageHandler* handler);

// The configured library specifications, in search order; the user option
// "ModelLibraries" (specifications separated by ';') gives the first list.
std::vector<YString> plm_ConfiguredLibraries();
