// The catalogue commands: "LoadModelIndex" rebuilds the library's index,
// "ListModels" writes its model list, "MakeCatalog" builds an output
// catalogue from the library and two input catalogues, "MergeLibs" merges two
// catalogue files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "modellib/CatalogFile.h"
#include "modellib/CatalogMerge.h"
#include "modellib/FileOpenMessage.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/ReplacingFile.h"
#include "platform/modelindex/ModelLibrary.h"
#include "platform/commands/ScpCommand.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const {
    if (file)
      std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

COMERROR usageError(MessageHandler& messages, const char* name, const char* usage) {
  messages.error("Bad arguments to command. Correct usage:\n%s %s", name, usage);
  return 1;
}

COMERROR loadModelIndex(int, char**, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                        LexArgs*) {
  ModelLibrary library({}, false, &messages);
  library.rebuildIndex();
  return 0;
}

constexpr const char* kListModelsUsage = "<filename>";

COMERROR listModels(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                    LexArgs*) {
  const ArgSwitch nameOnly(argc, argv, "name", 0);
  const WordArray words(argc, argv);
  if (words.count() < 1)
    return usageError(messages, argv[0], kListModelsUsage);
  if (words.count() == 1 && words[0] == "?") {
    messages.info("Usage:\n%s %s", argv[0], kListModelsUsage);
    return 1;
  }
  std::ofstream out(words[0].str(), std::ios::binary | std::ios::trunc);
  if (!out) {
    messages.error("%s", fileOpenMessage(words[0].str(), OpenMode::Write));
    return 1;
  }
  if (!nameOnly) {
    ModelLibrary library({}, false, &messages);
    library.loadLibrary();
    library.rewindGroups();
    while (library.nextGroup())
      library.listModels(out);
  }
  return 0;
}

constexpr const char* kMakeCatalogUsage = "<out-catalog> <all-catalog> [<user-catalog>]";

// Applies the lines of a catalogue file. A file that cannot be opened is
// reported and skipped; one that opens but cannot be read whole is reported
// and gives false.
bool applyCatalogFile(CatalogTable& table, const YString& path, std::int32_t priority, MessageHandler& messages) {
  std::vector<std::string> lines;
  std::string reason;
  switch (readCatalogFile(path.str(), lines, reason)) {
  case CatalogRead::Done:
    // The earlier line of the file is applied last.
    std::reverse(lines.begin(), lines.end());
    applyCatalogLines(table, lines, priority);
    return true;
  case CatalogRead::NotOpened:
    messages.error("%s", fileOpenMessage(path.str(), OpenMode::Read, reason));
    return true;
  case CatalogRead::Failed:
    break;
  }
  messages.error("Cannot read file '%s': %s", path, reason);
  return false;
}

COMERROR makeCatalog(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                     LexArgs*) {
  const ArgSwitch listDups(argc, argv, "listDups", 1);
  const ArgSwitch force(argc, argv, "force", 0);
  const WordArray words(argc, argv);
  if (words.count() < 2)
    return usageError(messages, argv[0], kMakeCatalogUsage);
  CatalogTable table(5003);
  YHashTable<YString, int> duplicates(101);
  {
    ModelLibrary library({}, false, &messages);
    library.loadLibrary();
    library.rewindGroups();
    CatalogTable collected(1001);
    while (library.nextGroup())
      library.collectEntries(collected, listDups ? &duplicates : nullptr);
    collected.forEach([&](const CatalogEntry& entry) { table.insert(entry); });
  }
  // An output made without a catalogue the user named would lose its categories.
  if (!applyCatalogFile(table, words[1], 2, messages))
    return 1;
  if (!words[2].isEmpty() && !applyCatalogFile(table, words[2], 4, messages))
    return 1;
  if (listDups) {
    if (FileHandle file{std::fopen(listDups[0].c_str(), "w")})
      duplicates.forEach([&](const YString& name, int) { std::fprintf(file.get(), "%s\n", name.c_str()); });
  }
  std::vector<CatalogEntry> entries;
  table.forEach([&](const CatalogEntry& entry) {
    if (!entry.excluded)
      entries.push_back(entry);
  });
  std::sort(entries.begin(), entries.end(), catalogOrderLess);
  ReplacingFile out(words[0]);
  if (!out.file()) {
    messages.error("%s", fileOpenMessage(words[0].str(), OpenMode::Write, out.error()));
    return 1;
  }
  for (const CatalogEntry& entry : entries)
    writeFullCatalogEntry(out.file(), entry, false);
  if (!out.commit()) {
    messages.error("Cannot write file '%s': %s", words[0], std::strerror(out.error()));
    return 1;
  }
  return 0;
}

constexpr const char* kMergeLibsUsage = "<target-catalog> <catalog1> <catalog2>";

// Reads a catalogue to merge whole; false after a message naming it as `role`.
bool readMergedCatalog(const YString& path, const char* role, std::vector<std::string>& lines,
                       MessageHandler& messages) {
  std::string reason;
  switch (readCatalogFile(path.str(), lines, reason)) {
  case CatalogRead::Done:
    return true;
  case CatalogRead::NotOpened:
    messages.error("Cannot open %s file '%s'", role, path);
    return false;
  case CatalogRead::Failed:
    break;
  }
  messages.error("Cannot read %s file '%s': %s", role, path, reason);
  return false;
}

COMERROR mergeLibs(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                   LexArgs*) {
  const WordArray words(argc, argv);
  if (words.count() < 3)
    return usageError(messages, argv[0], kMergeLibsUsage);
  // Both catalogues are read whole before the target is written, and the
  // target replaced only once written whole: it may be one of them, and a
  // failed merge leaves it as it was.
  std::vector<std::string> first;
  std::vector<std::string> second;
  const bool firstRead = readMergedCatalog(words[1], "catalog 1", first, messages);
  const bool secondRead = readMergedCatalog(words[2], "catalog 2", second, messages);
  if (!firstRead || !secondRead)
    return 1;
  ReplacingFile target(words[0]);
  if (!target.file()) {
    messages.error("Cannot open target file '%s': %s", words[0], std::strerror(target.error()));
    return 1;
  }
  FileHandle log{words.count() > 3 ? std::fopen(words[3].c_str(), "w") : nullptr};
  mergeCatalogs(first, second, target.file(), log.get());
  if (!target.commit()) {
    messages.error("Cannot write target file '%s': %s", words[0], std::strerror(target.error()));
    return 1;
  }
  return 0;
}

// Every command is offered in the front end's command list.
constexpr int kCommandFlags = 8;
const ScpCommandDef kLoadModelIndex("LoadModelIndex", loadModelIndex, kCommandFlags, SCP_HERE);
const ScpCommandDef kListModels("ListModels", listModels, kCommandFlags, SCP_HERE);
const ScpCommandDef kMakeCatalog("MakeCatalog", makeCatalog, kCommandFlags, SCP_HERE);
const ScpCommandDef kMergeLibs("MergeLibs", mergeLibs, kCommandFlags, SCP_HERE);

} // namespace
