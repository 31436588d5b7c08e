// The catalogue commands: "LoadModelIndex" rebuilds the library's index,
// "ListModels" writes its model list, "MakeCatalog" builds an output
// catalogue from the library and two input catalogues, "MergeLibs" merges two
// catalogue files.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "modellib/CatalogFile.h"
#include "modellib/CatalogMerge.h"
#include "modellib/FileOpenMessage.h"
#include "platform/support/ArgSwitch.h"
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

void applyCatalogFile(CatalogTable& table, const YString& path, std::int32_t priority, MessageHandler& messages) {
  std::vector<std::string> lines;
  if (readCatalogLines(path.str(), lines))
    applyCatalogLines(table, lines, priority);
  else
    messages.error("%s", fileOpenMessage(path.str(), OpenMode::Read));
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
  applyCatalogFile(table, words[1], 2, messages);
  if (!words[2].isEmpty())
    applyCatalogFile(table, words[2], 4, messages);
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
  FileHandle out{std::fopen(words[0].c_str(), "w")};
  if (!out) {
    messages.error("%s", fileOpenMessage(words[0].str(), OpenMode::Write));
    return 1;
  }
  for (const CatalogEntry& entry : entries)
    writeFullCatalogEntry(out.get(), entry, false);
  return std::ferror(out.get()) ? 1 : 0;
}

constexpr const char* kMergeLibsUsage = "<target-catalog> <catalog1> <catalog2>";

COMERROR mergeLibs(int argc, char** argv, YRef<MessageHandler>, MessageHandler& messages, const ScpParseContext&,
                   LexArgs*) {
  const WordArray words(argc, argv);
  if (words.count() < 3)
    return usageError(messages, argv[0], kMergeLibsUsage);
  std::ifstream first(words[1].str(), std::ios::binary);
  std::ifstream second(words[2].str(), std::ios::binary);
  if (!first)
    messages.error("Cannot open catalog 1 file '%s'", words[1]);
  if (!second)
    messages.error("Cannot open catalog 2 file '%s'", words[2]);
  if (!first || !second)
    return 1;
  // The target is emptied only once both catalogues are known to be readable.
  FileHandle target{std::fopen(words[0].c_str(), "w")};
  if (!target) {
    messages.error("Cannot open target file '%s'", words[0]);
    return 1;
  }
  FileHandle log{words.count() > 3 ? std::fopen(words[3].c_str(), "w") : nullptr};
  mergeCatalogs(first, second, target.get(), log.get());
  return 0;
}

const ScpCommandDef kLoadModelIndex("LoadModelIndex", loadModelIndex, 0, SCP_HERE);
const ScpCommandDef kListModels("ListModels", listModels, 0, SCP_HERE);
const ScpCommandDef kMakeCatalog("MakeCatalog", makeCatalog, 0, SCP_HERE);
const ScpCommandDef kMergeLibs("MergeLibs", mergeLibs, 0, SCP_HERE);

} // namespace
