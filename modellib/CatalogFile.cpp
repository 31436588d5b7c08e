// Reading and writing catalogue lines.
#include "modellib/CatalogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/support/YString.h"

namespace {

// Turns catalogue lines into entries and back, reads whole catalogue files under a size bound, and
// merges parsed lines into a table of library entries. Text flows from readCatalogFile to
// parseCatalogLine, which takes its fields one by one through readField and a shared position.
// applyCatalogLines then looks up the entries a line describes and updates them through
// mergeCatalogEntry, where priority decides which catalogue wins. The two writers lay out their
// fields so that the parser finds them at the same positions, and the two order functions share
// one category comparison.
constexpr std::size_t kMostFieldCharacters = 1023;

// One field from `pos`: the text up to the next ';' (consumed), trimmed, at
// most 1023 characters (the 1024th ends the field and is dropped).
std::string readField(const std::string& line, std::size_t& pos, bool* hadComma = nullptr) {
  std::string field;
  bool comma = false;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == ';')
      break;
    // `pos` has already passed this character, so the rest of an overlong field is read as the
    // next one: of 1030 characters 1023 are kept, one is dropped and six start the following
    // field.
    if (field.size() == kMostFieldCharacters)
      break;
    comma = comma || c == ',';
    field += c;
  }
  const char* blanks = " \t\r\n";
  const std::size_t first = field.find_first_not_of(blanks);
  // A blank field has to be caught first, because substr throws when started at npos.
  field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(blanks) - first + 1);
  if (hadComma)
    *hadComma = comma;
  return field;
}

int compareNoCase(const YString& a, const YString& b) { return sp_CompareNoCase(a.view(), b.view()); }

int compareCategory(const CatalogEntry& a, const CatalogEntry& b) {
  const int c = compareNoCase(a.category, b.category);
  const bool starred = a.category.str().starts_with('*') || b.category.str().starts_with('*');
  // An asterisk comes before letters and digits, so negating the result moves a starred category
  // behind the ordinary ones. Two starred categories are thereby compared in reverse.
  return starred ? -c : c;
}

} // namespace

CatalogEntry parseCatalogLine(const std::string& line, std::int32_t priority) {
  CatalogEntry entry;
  entry.priority = priority;
  std::size_t pos = 0;
  bool comma = false;
  const std::string first = readField(line, pos, &comma);
  if (comma) {
    // The comma is sure to be found, as trimming removes only blanks. "d1,3" gives name d1 and
    // index 3; text without digits after the comma gives index 0.
    const std::size_t at = first.find(',');
    entry.name = YString(first.substr(0, at));
    entry.index = static_cast<std::int32_t>(std::strtol(first.c_str() + at + 1, nullptr, 10));
  } else {
    entry.name = YString(first);
  }
  // A line that ends after its first field leaves the remaining members at their defaults. Once
  // past this test, a field the line lacks becomes an empty string.
  if (pos < line.size()) {
    entry.type = YString(readField(line, pos));
    entry.column3 = YString(readField(line, pos));
    entry.category = YString(readField(line, pos));
  }
  if (pos < line.size()) {
    entry.column5 = YString(readField(line, pos));
    entry.column6 = YString(readField(line, pos));
    // The seventh field is read only to step over it, so that the simulator is taken from the
    // eighth.
    readField(line, pos);
    entry.simulator = YString(readField(line, pos));
  }
  return entry;
}

std::string fullCatalogLine(const CatalogEntry& entry, bool withIndex) {
  if (entry.type.isEmpty() || entry.category == kNotCataloged)
    return {};
  std::string first = entry.name.str();
  if (!entry.nameSuffix.isEmpty())
    first += "[" + entry.nameSuffix.str() + "]";
  // An index of -1 means that the entry has none. With suffix s and index 2, d1 is written as
  // "d1[s],2".
  if (withIndex && entry.index != -1)
    first += "," + std::to_string(entry.index);
  std::string line = first;
  for (const YString* f : {&entry.type, &entry.column3, &entry.category, &entry.column5, &entry.column6,
                           &entry.column7, &entry.simulator})
    line += ";" + f->str();
  line += entry.column9.isEmpty() ? ";" : ";<" + entry.column9.str() + ">";
  return line + "\n";
}

std::string shortCatalogLine(const CatalogEntry& entry) {
  if (entry.type == "*")
    return {};
  std::string line = entry.name.str();
  if (entry.index >= 0)
    line += "," + std::to_string(entry.index);
  // The third field is left empty to hold its place. The simulator below likewise follows an empty
  // seventh field and so lands in the eighth, where parseCatalogLine looks for it.
  line += ";" + entry.type.str() + ";;" + entry.category.str() + ";" + entry.column5.str() + ";" + entry.column6.str();
  if (!entry.simulator.isEmpty() && !entry.simulator.equalsNoCase("Quorvane"))
    line += ";;" + entry.simulator.str();
  return line + "\n";
}

void writeFullCatalogEntry(FILE* file, const CatalogEntry& entry, bool withIndex) {
  const std::string line = fullCatalogLine(entry, withIndex);
  std::fputs(line.c_str(), file);
}

void writeShortCatalogEntry(FILE* file, const CatalogEntry& entry) {
  const std::string line = shortCatalogLine(entry);
  std::fputs(line.c_str(), file);
}

CatalogRead readCatalogFile(const std::string& path, std::vector<std::string>& lines, std::string& reason,
                            std::uintmax_t mostBytes) {
  // Lines are added only after the whole text has been read, so every failure leaves the list
  // empty.
  lines.clear();
  const std::string tooLarge = "it holds more than the " + std::to_string(mostBytes >> 20) + " MB a catalogue may hold";
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    reason = std::strerror(errno);
    return CatalogRead::NotOpened;
  }
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    // `info` starts zeroed, so after a failed fstat the folder test is false and errno supplies
    // the reason.
    reason = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
    return CatalogRead::Failed;
  }
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > mostBytes) {
    reason = tooLarge;
    return CatalogRead::Failed;
  }
  // A device or a pipe tells no size: the bound holds while reading.
  std::string text;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    // Checked before appending, so the text never grows beyond mostBytes.
    if (text.size() + got > mostBytes) {
      reason = tooLarge;
      return CatalogRead::Failed;
    }
    text.append(block, got);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  if (std::ferror(file.get())) {
    reason = std::strerror(errno);
    return CatalogRead::Failed;
  }
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Keeps a last line that has no newline, while a file ending in a newline gains no extra empty
  // line.
  if (!line.empty())
    lines.push_back(line);
  return CatalogRead::Done;
}

bool hasUsableType(const CatalogEntry& entry) { return !entry.type.isEmpty() && !entry.type.str().starts_with('*'); }

void mergeCatalogEntry(CatalogEntry& target, const CatalogEntry& source) {
  target.name = source.name;
  target.column5 = source.column5;
  target.simulator = source.simulator;
  // Between equal priorities the entry applied first keeps its category, type and column6, while
  // the one applied last gives the name, column5 and simulator. The order of the lines therefore
  // matters.
  if (source.priority > target.priority) {
    target.category = source.category;
    target.type = source.type;
    target.priority = source.priority;
    target.column6 = source.column6;
  }
}

void applyCatalogLines(CatalogTable& table, const std::vector<std::string>& lines, std::int32_t priority) {
  for (const std::string& line : lines) {
    CatalogEntry entry = parseCatalogLine(line, priority);
    std::vector<YString> simulators;
    // A line without a simulator describes the model for both simulators, so each is looked up in
    // turn.
    if (entry.simulator.isEmpty())
      simulators = {YString("TARVIX"), YString("Quorvane")};
    else
      simulators = {entry.simulator};
    for (const YString& simulator : simulators) {
      entry.simulator = simulator;
      CatalogEntry* found = table.find(entry.name, simulator);
      // A line whose model is not in the table is ignored; nothing is inserted here. For type X an
      // index given in the line must match: index 3 leaves an X entry with index 2 alone, while -1
      // fits any.
      if (found && (found->type != "X" || entry.index == -1 || entry.index == found->index))
        mergeCatalogEntry(*found, entry);
    }
  }
}

bool catalogOrderLess(const CatalogEntry& a, const CatalogEntry& b) {
  if (const int c = compareCategory(a, b))
    return c < 0;
  if (const int c = compareNoCase(a.name, b.name))
    return c < 0;
  return compareNoCase(a.simulator, b.simulator) < 0;
}

bool mergedOrderLess(const CatalogEntry& a, const CatalogEntry& b) {
  if (const int c = compareCategory(a, b))
    return c < 0;
  if (const int c = compareNoCase(a.name, b.name))
    return c < 0;
  // Unlike catalogOrderLess, this puts entries of one name in index order before the simulator is
  // compared.
  if (a.index != b.index)
    return a.index < b.index;
  return compareNoCase(a.simulator, b.simulator) < 0;
}
