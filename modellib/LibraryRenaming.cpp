// The worker of "RenameLibs": finds the colliding definitions of a library
// file, writes the renamed text to a new temporary file beside it (created
// exclusively, so that nothing planted at its name is followed), then swaps
// the files so that the old text survives as the backup.
#include "modellib/LibraryRenaming.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <optional>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/DeviceTypeInfo.h"
#include "modellib/CatalogFile.h"
#include "modellib/ModelDefinitionLookup.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/PathNames.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/UniqueFile.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

// Renames colliding top-level definitions, one library file after another, through a single
// FileRenamer. For each line process asks candidateOf whether it defines something renamable and
// shouldRename whether another library group defines it too, then writes the line, changed or not,
// to the temporary file. A renamed subcircuit may also get a copy of its catalogue entry. Only
// when something changed and the new text was written whole does finish swap the files and rebuild
// the index. In check mode the same decisions are made and logged, but no file is written.
constexpr const char* kWordSeparators = " \t\n";
// Also ends a word at parentheses, '=' and ',', so that the type in "npn(bf=100)" reads as "npn".
constexpr const char* kTypeSeparators = " \t()=,\n";

// The renamable kinds: bipolar, subcircuit, diode, JFET and MOSFET.
struct RenameKindRow {
  std::list<YString> typeNames;
  char letter;
  std::int32_t minTerminals;
  std::int32_t maxTerminals;
};

// Takes type names, letter and terminal range from the device tables. A kind without a letter row
// gets -1 for both limits, which deviceLineModelNameWith reads as "no fixed number of terminals".
std::vector<RenameKindRow> renameKindRows() {
  std::vector<RenameKindRow> rows;
  for (const std::int32_t kind : {lkDeviceQ, lkDeviceX, lkDeviceD, lkDeviceJ, lkDeviceM}) {
    DeviceTypeInfo info;
    getLineKindInfo(*getModelMapTable(), kind, info);
    const DeviceLetterRow* letterRow = findDeviceLetterRow(kind);
    rows.push_back(RenameKindRow{info.typeNames, letterOfLineKind(kind), letterRow ? letterRow->minTerminals : -1,
                                 letterRow ? letterRow->maxTerminals.load() : -1});
  }
  return rows;
}

// The next word of `text` from `pos` (leading separators skipped); `pos`
// ends just after it.
std::string nextWord(const std::string& text, std::size_t& pos, const char* separators) {
  // When no word is left, the result is empty and `pos` stands at the end, so further calls give
  // empty words too.
  const std::size_t start = text.find_first_not_of(separators, pos);
  if (start == std::string::npos) {
    pos = text.size();
    return {};
  }
  const std::size_t end = text.find_first_of(separators, start);
  pos = end == std::string::npos ? text.size() : end;
  return text.substr(start, pos - start);
}

std::string afterBlanks(const std::string& text, std::size_t pos) {
  const std::size_t start = text.find_first_not_of(" \t", pos);
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Splits what follows the device word, up to a ';' comment. "1 2 3 QN W=1 ; fast" gives 1, 2, 3,
// QN, W, 1.
std::vector<std::string> deviceLineTokens(const std::string& rest) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : rest) {
    if (c == ';')
      break;
    if (std::string_view(" \t\n,()=").find(c) != std::string_view::npos) {
      if (!token.empty())
        tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty())
    tokens.push_back(token);
  return tokens;
}

// Finds the model name by its position after the nodes. `rest` must start after the device word,
// so that token 0 is the first node.
YString deviceLineModelNameWith(const std::vector<RenameKindRow>& rows, const YString& deviceWord,
                                const std::string& rest) {
  if (deviceWord.isEmpty())
    return {};
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(deviceWord[0])));
  const RenameKindRow* row = nullptr;
  // Goes backwards, so of two rows with the same letter the later one counts. The word's letter is
  // lower-cased above and the row's is not, so a row matches only with a lower-case letter.
  for (auto r = rows.rbegin(); r != rows.rend() && !row; ++r)
    if (r->letter == letter)
      row = &*r;
  if (!row)
    return {};
  const std::vector<std::string> tokens = deviceLineTokens(rest);
  if (tokens.empty())
    return {};
  // Without a terminal count the name is the token before "params:", or else the last one: "1 2
  // OPAMP params: gain=2" gives OPAMP.
  if (row->minTerminals == -1) {
    for (std::size_t i = 1; i < tokens.size(); ++i)
      if (YString(tokens[i]).equalsNoCase("params:"))
        return YString(tokens[i - 1]);
    return YString(tokens.back());
  }
  const std::size_t s = static_cast<std::size_t>(row->minTerminals);
  const std::size_t l = static_cast<std::size_t>(row->maxTerminals);
  // With a fixed count the name directly follows the nodes: for 2 terminals, "1 2 DMOD 3" gives
  // token 2, DMOD.
  if (s == l)
    return s < tokens.size() ? YString(tokens[s]) : YString();
  // Only one token follows the fewest nodes, so it must be the name, even if it starts with a
  // digit.
  if (tokens.size() == s + 1)
    return YString(tokens[s]);
  if (tokens.size() < s + 1)
    return {};
  // The optional nodes may or may not be there, so the first token that looks like neither a
  // number nor a bracketed node is the name. With 3 to 4 terminals, "1 2 3 [S] QN" skips "[S]" and
  // gives QN.
  for (std::size_t i = s; i <= l && i < tokens.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(tokens[i][0])) && tokens[i][0] != '[')
      return YString(tokens[i]);
  return {};
}

bool isRenamableModelType(const std::vector<RenameKindRow>& rows, const YString& type) {
  for (const RenameKindRow& row : rows)
    for (const YString& name : row.typeNames)
      if (name.equalsNoCase(type.view()))
        return true;
  return false;
}

// True when the file lies in the library group's folder and the group's
// pattern names it: its name and extension each the file's or "*".
bool inSameLibraryGroup(const YString& groupPattern, const YString& file) {
  const PathName group = sp_SplitPath(groupPattern.c_str());
  const PathName path = sp_SplitPath(file.c_str());
  auto matches = [](const YString& g, const YString& f) { return g == "*" || g == ".*" || g.equalsNoCase(f.view()); };
  return group.drive == path.drive && group.folder == path.folder && matches(group.name, path.name) &&
         matches(group.extension, path.extension);
}

void logPrintf(FILE* log, const char* format, const PrintfArg& a = {}, const PrintfArg& b = {}) {
  if (log)
    std::fputs(PrintfBuf::printf(format, {a, b}).c_str(), log);
}

// A top-level definition that could be renamed, split so that its line can be put together again
// around a new name. `type` is "X" for a .subckt; `firstWord` keeps its spelling from the file,
// and `rest` is all that follows the name, a model's type included.
struct Candidate {
  YString name;
  YString type;
  std::string firstWord;
  std::string rest;
};

// Works through the files of one run. It holds the rows and options by reference, so both must
// outlive it. process resets the path, simulator and nesting depth for each file, while the local
// names and the loaded catalogue stay for the whole run.
class FileRenamer {
public:
  FileRenamer(const std::vector<RenameKindRow>& rows, const YString& suffix, const RenameOptions& options,
              MessageHandler* handler, FileRenameFunction renameFile)
      : rows_(rows), suffix_(suffix), options_(options), handler_(handler), renameFile_(renameFile) {}

  // False when the file could not be read or its new text not put in place.
  bool process(const YString& file);

private:
  std::optional<Candidate> candidateOf(const std::string& line, const std::string& firstWord, std::size_t pos,
                                      int lineNumber);
  bool shouldRename(const Candidate& candidate);
  void copyAssociation(const YString& oldName, const YString& newName);
  void insertCatalogLine(const std::string& line);
  bool finish(const YString& fullPath, const std::string& temporary);

  const std::vector<RenameKindRow>& rows_;
  YString suffix_;
  const RenameOptions& options_;
  MessageHandler* handler_;
  FileRenameFunction renameFile_;
  // Model names used by device lines inside subcircuits read so far, in this file or an earlier
  // one. shouldRename leaves definitions with these names alone; the int value is unused.
  YHashTable<YString, int> localNames_{101};
  // Empty until the first association is to be copied, then kept for the later ones.
  std::optional<CatalogTable> catalogue_;
  // Per file.
  YString fullPath_;
  YString simulator_;
  // The number of .subckt blocks open at the current line; definitions count as candidates only at
  // 0.
  int depth_ = 0;
};

// Besides returning a candidate, this tracks the nesting depth, the simulator and the local names,
// so it must see each line once and in file order. `pos` is the position just after `firstWord`.
std::optional<Candidate> FileRenamer::candidateOf(const std::string& line, const std::string& firstWord,
                                                  std::size_t pos, int lineNumber) {
  const YString keyword(firstWord);
  if (keyword.equalsNoCase(".subckt")) {
    // Counts a nested or nameless .subckt too, since its .ends will count down. For an outer and
    // an inner block the depths are 0 and 1: only the outer is a candidate, and the second .ends
    // returns to 0.
    const int depth = depth_++;
    std::size_t after = pos;
    const std::string name = nextWord(line, after, kWordSeparators);
    if (depth == 0 && !name.empty())
      return Candidate{YString(name), YString("X"), firstWord, afterBlanks(line, after)};
  } else if (keyword.equalsNoCase(".model")) {
    std::size_t after = pos;
    const std::string name = nextWord(line, after, kWordSeparators);
    // Reads the type with a position of its own, so that `after` stays behind the name. ".model QN
    // npn(bf=100)" gives the type "npn" and the rest "npn(bf=100)".
    std::size_t typeEnd = after;
    const YString type(nextWord(line, typeEnd, kTypeSeparators));
    if (depth_ == 0 && !name.empty() && !type.isEmpty() && isRenamableModelType(rows_, type))
      return Candidate{YString(name), type, firstWord, afterBlanks(line, after)};
  } else if (keyword.equalsNoCase(".alias")) {
    std::size_t after = pos;
    const std::string name = nextWord(line, after, kWordSeparators);
    std::size_t more = after;
    const std::string target = nextWord(line, more, kWordSeparators);
    const std::string type = nextWord(line, more, kWordSeparators);
    if (depth_ == 0 && !name.empty() && !target.empty() && !type.empty())
      return Candidate{YString(name), YString(type), firstWord, afterBlanks(line, after)};
  } else if (keyword.equalsNoCase(".ends")) {
    // A stray .ends must not take the depth below 0, or the next top-level .subckt would not be
    // seen at depth 0.
    if (depth_ > 0)
      --depth_;
    else if (options_.report)
      qz_printf("Misplaced .ENDS found in '%s' line number %d\n", fullPath_, lineNumber);
  } else if (keyword.equalsNoCase(".simulator")) {
    std::size_t after = pos;
    // Applies to the lookups for the lines that follow, until the next .simulator line or the next
    // file.
    simulator_ = YString(nextWord(line, after, kWordSeparators));
  } else if (depth_ > 0) {
    // Other lines inside a subcircuit are read as device lines; a blank one has an empty keyword
    // and gives no name.
    const YString model = deviceLineModelNameWith(rows_, keyword, line.substr(pos));
    if (!model.isEmpty() && !localNames_.contains(model))
      localNames_.add(model, 0);
  }
  return std::nullopt;
}

// Says yes only if the lookup leads to another file that lies outside this file's library group.
// The order of the checks also decides which reason is logged.
bool FileRenamer::shouldRename(const Candidate& candidate) {
  if (localNames_.contains(candidate.name)) {
    logPrintf(options_.log, "Local device '%s' not processed\n", candidate.name);
    return false;
  }
  SymbolLoc location;
  int pins = -1;
  bool found = findModelDefinition(candidate.name, candidate.type, simulator_, location, pins, YString(), handler_);
  bool inThisFile = found && sameFile(location.path, fullPath_);
  // A model may also share its name with a subcircuit. So when the search by its own type finds
  // nothing, or just this file, a second search as "X" gets the last word.
  if (!candidate.type.equalsNoCase("X") && (!found || inThisFile)) {
    found = findModelDefinition(candidate.name, YString("X"), simulator_, location, pins, YString(), handler_);
    inThisFile = found && sameFile(location.path, fullPath_);
  }
  if (!found || inThisFile)
    return false;
  if (inSameLibraryGroup(location.qualifier, fullPath_)) {
    logPrintf(options_.log, "Duplicates found for '%s' in same library group. Device not renamed\n", candidate.name);
    return false;
  }
  return true;
}

// A line without simulator describes this simulator's definitions.
void FileRenamer::insertCatalogLine(const std::string& line) {
  CatalogEntry entry = parseCatalogLine(line, 4);
  if (entry.simulator.isEmpty())
    entry.simulator = "Quorvane";
  catalogue_->insert(entry);
}

void FileRenamer::copyAssociation(const YString& oldName, const YString& newName) {
  // Loads the general catalogue once. The stream may stand anywhere, hence the rewind; process has
  // already checked that both catalogue streams are there.
  if (!catalogue_) {
    catalogue_.emplace(1001);
    std::string text;
    std::rewind(options_.catalog);
    // `c` is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(options_.catalog)) != EOF;) {
      if (c != '\n') {
        text += static_cast<char>(c);
        continue;
      }
      insertCatalogLine(text);
      text.clear();
    }
    // The last line may lack its newline.
    if (!text.empty())
      insertCatalogLine(text);
  }
  const CatalogEntry* found = catalogue_->find(oldName, simulator_);
  if (!found || !hasUsableType(*found))
    return;
  CatalogEntry copy = *found;
  copy.name = newName;
  const CatalogEntry* existing = catalogue_->find(newName, simulator_);
  // A usable entry already under the new name is left to stand and nothing is appended; one
  // without a usable type does not block the copy.
  if (existing && hasUsableType(*existing))
    return;
  logPrintf(options_.log, "Device '%s' association copied to'%s'\n", oldName, newName);
  if (!options_.check)
    writeFullCatalogEntry(options_.userCatalog, copy, true);
}

bool FileRenamer::process(const YString& file) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(file.str(), error);
  if (error || !std::filesystem::is_regular_file(full, error)) {
    qz_printf("Could not process file '%s'\n", file);
    return false;
  }
  fullPath_ = YString(full.lexically_normal().string());
  simulator_ = YString("Quorvane");
  depth_ = 0;
  logPrintf(options_.log, "\nProcessing '%s'\n", fullPath_);
  std::ifstream in(fullPath_.str(), std::ios::binary);
  if (!in) {
    qz_printf("Could not process file '%s'\n", file);
    return false;
  }
  std::string temporary;
  // Closes the temporary file on an early return. In check mode it stays null, which turns `write`
  // into a no-op.
  std::unique_ptr<FILE, int (*)(FILE*)> out(nullptr, std::fclose);
  if (!options_.check) {
    // Created in the library's own folder, because a rename cannot be relied on to move a file to
    // another file system.
    const int descriptor = sp_CreateUniqueFile((full.parent_path() / "$$templib.").string(), "", temporary);
    out.reset(descriptor < 0 ? nullptr : fdopen(descriptor, "wb"));
    if (!out) {
      qz_printf("Cannot create a temporary file beside '%s': %s\n", fullPath_, std::strerror(errno));
      // Here fdopen failed, so no FILE owns the descriptor and it has to be closed by hand.
      if (descriptor >= 0) {
        close(descriptor);
        std::filesystem::remove(temporary, error);
      }
      return false;
    }
  }
  // The error of the first write that failed.
  int writeError = 0;
  const auto write = [&](const std::string& text) {
    if (out && std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() && writeError == 0)
      writeError = errno;
  };
  bool changed = false;
  int lineNumber = 0;
  std::string line;
  while (std::getline(in, line)) {
    // getline reaches the end of the file only on a last line without a newline, so the copy does
    // not gain one: "a\nb" is written as "a\n" and "b".
    const char* lineEnd = in.eof() ? "" : "\n";
    ++lineNumber;
    std::size_t pos = 0;
    const std::string firstWord = nextWord(line, pos, kWordSeparators);
    const std::optional<Candidate> candidate = candidateOf(line, firstWord, pos, lineNumber);
    if (candidate && shouldRename(*candidate)) {
      const YString newName(candidate->name.str() + suffix_.str());
      logPrintf(options_.log, "Device '%s' renamed to '%s'\n", candidate->name, newName);
      // Keyword, new name and rest are joined by single blanks. With the suffix "_2", ".subckt
      // OPAMP 1 2" becomes the marker line followed by ".subckt OPAMP_2 1 2".
      write("** **RENAMED by Quorvane** Old name: '" + candidate->name.str() + "' New name: '" + newName.str() +
            "'\n" + candidate->firstWord + ' ' + newName.str() + ' ' + candidate->rest + lineEnd);
      changed = true;
      if (options_.catalog && options_.userCatalog && candidate->type.equalsNoCase("X"))
        copyAssociation(candidate->name, newName);
    } else {
      write(line + lineEnd);
    }
  }
  // End of file and the failed last getline are normal here; only bad() means that reading broke
  // off.
  const bool read = !in.bad();
  in.close();
  if (out) {
    // Buffered text may reach the disk only now, so a full disk can show up here or in fclose.
    if (std::fflush(out.get()) != 0 && writeError == 0)
      writeError = errno;
    // release() gives up ownership first, so that the file is not closed a second time.
    if (std::fclose(out.release()) != 0 && writeError == 0)
      writeError = errno;
  }
  // Comes before the returns below, so that none of them leaves a temporary file in the library
  // folder.
  if (!read || !changed || writeError != 0)
    std::filesystem::remove(temporary, error);
  if (!read) {
    qz_printf("Could not process file '%s'\n", file);
    return false;
  }
  // Without a rename the library is not touched and an older backup stays.
  if (!changed)
    return true;
  if (options_.check) {
    if (options_.report)
      qz_printf("Renamed duplicate models in '%s'\n", fullPath_);
    return true;
  }
  if (writeError != 0) {
    // The new text could not be written whole: the library stays as it is.
    qz_printf("Duplicate models found in '%s' but the renamed text cannot be written: %s\n", fullPath_,
              std::strerror(writeError));
    return false;
  }
  return finish(fullPath_, temporary);
}

bool FileRenamer::finish(const YString& fullPath, const std::string& temporary) {
  const PathName parts = sp_SplitPath(fullPath.c_str());
  // Drops the dot so that "~" can go between: "models.lib" gives "models.~lib", and "models" gives
  // "models.~".
  const std::string extension = parts.extension.str().empty() ? std::string() : parts.extension.str().substr(1);
  const std::string backup = parts.drive.str() + parts.folder.str() + parts.name.str() + ".~" + extension;
  std::error_code error;
  // Just one backup is kept. A failure here is ignored, as the rename that follows decides.
  std::filesystem::remove(backup, error);
  // The library must move away before the new text can take its name; if that fails, the second
  // rename is not tried and the library is still in place.
  const bool firstDone = renameFile_(fullPath.c_str(), backup.c_str()) == 0;
  const bool secondDone = firstDone && renameFile_(temporary.c_str(), fullPath.c_str()) == 0;
  if (secondDone) {
    // Names and positions in the file have changed, so the index is rebuilt once the new text is
    // in place and before the next file is processed.
    ModelLibrary({}, false, handler_).rebuildIndex();
    if (options_.report)
      qz_printf("Renamed duplicate models in '%s'\n", fullPath);
    return true;
  }
  // Put the library back under its own name, so that it is never left only as the backup.
  if (firstDone)
    renameFile_(backup.c_str(), fullPath.c_str());
  qz_printf("Duplicate models found in '%s' but rename failed\n", fullPath);
  std::filesystem::remove(temporary, error);
  return false;
}

} // namespace

// Builds the kind table anew on each call, whereas a renaming run builds it once for all its
// lines.
YString deviceLineModelName(const YString& deviceWord, const std::string& rest) {
  return deviceLineModelNameWith(renameKindRows(), deviceWord, rest);
}

bool renameLibraryDuplicates(const std::vector<YString>& files, const YString& suffix, const RenameOptions& options,
                             MessageHandler* handler, FileRenameFunction renameFile) {
  const std::vector<RenameKindRow> rows = renameKindRows();
  FileRenamer renamer(rows, suffix, options, handler, renameFile);
  bool done = true;
  // process stands to the left of &&, so the remaining files are still handled after one has
  // failed.
  for (const YString& file : files)
    done = renamer.process(file) && done;
  return done;
}
