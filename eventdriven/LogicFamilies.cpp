// The built-in logic families and their tables, the merge rules, and the
// reading of a compatibility file.
#include "eventdriven/LogicFamilies.h"

#include <algorithm>
#include <mutex>

#include "platform/support/UserInputFile.h"
#include "platform/support/YString.h"

namespace {

// Verdict letters: O OK, W Warn, E Err (input/output); O OK, R Row, C Col, E Err (the merges).
const char* const kBuiltinNames[] = {"TTL", "HC",      "HCT",     "FAST",   "LS",     "ALS", "4000-5", "4000-10",
                                     "4000-15", "ECL10K", "ECL10E", "AC",     "ACT",    "FORCE5", "UNIV"};
// Rows are the input's family and columns the output's, in the order of the names; the sixteenth
// row and column stand for an unlisted family. Row 1, column 0 is 'W', so an HC input on a TTL
// output gets a warning.
const char* const kBuiltinIo[] = {
    "OOOOOOOEEEEOOOOE", "WOOWWWOEEEEOOOOE", "OOOOOOOEEEEOOOOE", "OOOOOOOEEEEOOOOE", "OOOOOOOEEEEOOOOE",
    "OOOOOOOEEEEOOOOE", "WOOWWWOEEEEOOOOE", "EEEEEEEOEEEEEEOE", "EEEEEEEEOEEEEEOE", "EEEEEEEEEOOEEEOE",
    "EEEEEEEEEOOEEEOE", "WOOWWWOEEEEOOOOE", "OOOOOOOEEEEOOOOE", "EEEEEEEEEEEEEEOE", "OOOOOOOOOOOOOOOE",
    "EEEEEEEEEEEEEEEE"};
// Rows are the family held, columns the one arriving. Row 0, column 1 is 'C': a node holding TTL
// changes to HC when an HC input arrives. Row 1, column 0 is 'R', so the other order ends with HC
// as well.
const char* const kBuiltinIi[] = {
    "OCRCRRCEEEECRERE", "RORRRRREEEECRERE", "CCOCCCCEEEECCERE", "RCRORRCEEEECRERE", "CCRCORCEEEECRERE",
    "CCRCCOCEEEECRERE", "RCRRRROEEEECRERE", "EEEEEEEOEEEEEERE", "EEEEEEEEOEEEEERE", "EEEEEEEEEOCEEERE",
    "EEEEEEEEEROEEERE", "RRRRRRREEEEORERE", "CCRCCCCEEEECOERE", "EEEEEEEEEEEEEERE", "CCCCCCCCCCCCCCOE",
    "EEEEEEEEEEEEEEEE"};
// Laid out like the input table, but for outputs meeting outputs. Here row 0, column 1 is 'R', so
// TTL is kept when HC arrives.
const char* const kBuiltinOo[] = {
    "ORCRCCREEEERCERE", "COCCCCCEEEERCERE", "RRORRRREEEERRERE", "CRCOCCREEEERCERE", "RRCROCREEEERCERE",
    "RRCRROREEEERCERE", "CRCCCCOEEEERCERE", "EEEEEEEOEEEEEERE", "EEEEEEEEOEEEEERE", "EEEEEEEEEOREEERE",
    "EEEEEEEEECOEEERE", "CCCCCCCEEEEOCERE", "RRCRRRREEEEROERE", "EEEEEEEEEEEEEORE", "CCCCCCCCCCCCCCOE",
    "EEEEEEEEEEEEEEEE"};

// A letter not named here counts as Err, in this function and the next.
int ioCode(char c) { return c == 'O' ? 0 : c == 'W' ? 1 : 2; }
int familyCode(char c) { return c == 'O' ? 0 : c == 'R' ? 1 : c == 'C' ? 2 : 3; }

// The width 16 has to equal names.size() + 1, which LogicFamilySet::at uses as its row length: 15
// names and one place for unlisted families.
std::shared_ptr<const LogicFamilySet> builtinSet() {
  auto set = std::make_shared<LogicFamilySet>();
  for (const char* name : kBuiltinNames)
    set->names.emplace_back(name);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      set->io.push_back(ioCode(kBuiltinIo[r][c]));
      set->ii.push_back(familyCode(kBuiltinIi[r][c]));
      set->oo.push_back(familyCode(kBuiltinOo[r][c]));
    }
  return set;
}

// `lock` guards the pointer only. A set is never changed once installed, so readers can use their
// copy of the pointer without holding the lock.
struct FamiliesInForce {
  std::mutex lock;
  std::shared_ptr<const LogicFamilySet> set = builtinSet();
};

// A static inside the function is built on first use, so the built-in set is there whenever it is
// first asked for, and its construction is thread-safe.
FamiliesInForce& inForce() {
  static FamiliesInForce families;
  return families;
}

// OK and Row leave `held` as it is, Col replaces it, and Err keeps it but raises the status. A
// status that is already higher is not lowered.
void merge(const std::vector<int> LogicFamilySet::*table, std::string& held, const std::string& arriving,
           int& status, int badStatus) {
  // One pointer serves both index lookups and the table access, so a set installed in the meantime
  // cannot mix its indices with this table.
  const auto set = logicFamilies();
  const int verdict = set->at(set.get()->*table, set->index(held), set->index(arriving));
  if (verdict == 2)
    held = arriving;
  else if (verdict == 3 && status < badStatus)
    status = badStatus;
}

// Splits at white space. A word that starts with a quote runs to the next quote, so a file name
// may hold spaces; without a closing quote it takes the rest of the line. A pair of quotes with
// nothing between them still gives an empty word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
      ++i;
    if (i >= line.size())
      break;
    std::string word;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
        word += line[i++];
    }
    out.push_back(word);
  }
  return out;
}

// The words of the next line that holds any.
bool nextWords(std::FILE* file, std::vector<std::string>* out) {
  std::string line;
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    // The end of the file closes a line just as a newline does, so a last line without one is
    // still read.
    if (c == EOF || c == '\n') {
      *out = words(line);
      if (!out->empty())
        return true;
      if (c == EOF)
        return false;
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
}

// Reads the n rows of one table, each of n verdicts, appending them by row to
// `verdicts`: what is kept grows with what the file holds.
bool readTable(std::FILE* file, std::size_t n, const char* what, int (*decode)(const std::string&),
               std::vector<int>& verdicts, std::string* reason) {
  for (std::size_t r = 0; r < n; ++r) {
    std::vector<std::string> row;
    if (!nextWords(file, &row)) {
      *reason = "Insufficient number of lines found in logic compatibility file";
      return false;
    }
    // The row must have exactly one entry per family; squareTable relies on n * n verdicts.
    if (row.size() != n) {
      *reason = std::string("Wrong number row entries in ") + what + " compatibility table";
      return false;
    }
    for (const std::string& word : row) {
      const int verdict = decode(word);
      if (verdict < 0) {
        *reason = std::string("Invalid entry in ") + what + " compatibility table";
        return false;
      }
      verdicts.push_back(verdict);
    }
  }
  return true;
}

// The square table of width n + 2 whose first n rows and columns are the
// verdicts read, the rest `otherwise`.
std::vector<int> squareTable(const std::vector<int>& verdicts, std::size_t n, int otherwise) {
  // Two places are added to the families of the file: n for UNIV and n + 1 for unlisted families.
  // Three families give a width of 5 and 25 cells.
  const std::size_t width = n + 2;
  std::vector<int> table(width * width, otherwise);
  for (std::size_t r = 0; r < n; ++r)
    std::copy_n(verdicts.begin() + static_cast<std::ptrdiff_t>(r * n), n,
                table.begin() + static_cast<std::ptrdiff_t>(r * width));
  return table;
}

// Words are matched without regard to case; -1 tells readTable that the entry is invalid.
int decodeIo(const std::string& w) {
  if (sp_EqualNoCase(w, "OK"))
    return 0;
  if (sp_EqualNoCase(w, "Warn"))
    return 1;
  if (sp_EqualNoCase(w, "Err") || sp_EqualNoCase(w, "Error"))
    return 2;
  return -1;
}

// The numbers are those merge tests: 2 takes the arriving family and 3 is the error.
int decodeFamily(const std::string& w) {
  if (sp_EqualNoCase(w, "OK"))
    return 0;
  if (sp_EqualNoCase(w, "Row"))
    return 1;
  if (sp_EqualNoCase(w, "Col"))
    return 2;
  if (sp_EqualNoCase(w, "Err") || sp_EqualNoCase(w, "Error"))
    return 3;
  return -1;
}

} // namespace

// Searches from the end, so of two equal names the later one counts. "HC_fast" is looked up as
// "HC"; a name without "_" is used whole. The result names.size() is a valid row and column of the
// tables.
std::size_t LogicFamilySet::index(const std::string& family) const {
  const std::string base = family.substr(0, family.find('_'));
  for (std::size_t i = names.size(); i-- > 0;)
    if (sp_EqualNoCase(names[i], base))
      return i;
  return names.size();
}

// The pointer is copied under the lock, and the copy keeps its set alive after a replacement.
std::shared_ptr<const LogicFamilySet> logicFamilies() {
  FamiliesInForce& f = inForce();
  std::lock_guard guard(f.lock);
  return f.set;
}

void resolveInputFamilies(std::string& held, const std::string& arriving, int& status) {
  merge(&LogicFamilySet::ii, held, arriving, status, COMPAT_BAD_INPUTS);
}

void resolveOutputFamilies(std::string& held, const std::string& arriving, int& status) {
  merge(&LogicFamilySet::oo, held, arriving, status, COMPAT_BAD_OUTPUTS);
}

// An error gives 6 and a warning 3, and neither lowers what is there: a node at COMPAT_BAD_INPUTS
// (4) stays at 4 after a warning.
void checkInputOutputFamilies(const std::string& input, const std::string& output, int& status) {
  const auto set = logicFamilies();
  const int verdict = set->at(set->io, set->index(input), set->index(output));
  if (verdict == 2 && status < COMPAT_BAD_IN_OUT)
    status = COMPAT_BAD_IN_OUT;
  else if (verdict == 1 && status < COMPAT_POOR_IN_OUT)
    status = COMPAT_POOR_IN_OUT;
}

// The file holds a line of family names and then the input/output, input/input and output/output
// tables, n rows each. Blank lines are skipped. The new set is built aside and installed in one
// step at the end.
bool readLogicCompatibility(std::FILE* file, std::string* reason) {
  reason->clear();
  std::vector<std::string> names;
  if (!nextWords(file, &names)) {
    *reason = "No family names found in logic compatibility file";
    return false;
  }
  for (const std::string& name : names)
    if (sp_EqualNoCase(name, "UNIV")) {
      *reason = "Cannot redefine 'UNIV' family";
      return false;
    }
  // The tables are made only once all their rows are read: a file that
  // names many families but holds few rows is refused without them.
  const std::size_t n = names.size(), width = n + 2;
  std::vector<int> io, ii, oo;
  if (!readTable(file, n, "Input/Output", decodeIo, io, reason) ||
      !readTable(file, n, "Input/Input", decodeFamily, ii, reason) ||
      !readTable(file, n, "Output/Output", decodeFamily, oo, reason))
    return false;
  auto set = std::make_shared<LogicFamilySet>();
  // The fill values 2 and 3 are the Err codes of the two kinds of table, so an unlisted family is
  // refused unless a cell is set below.
  set->io = squareTable(io, n, 2);
  set->ii = squareTable(ii, n, 3);
  set->oo = squareTable(oo, n, 3);
  // UNIV goes with every family; in a merge the other family wins.
  for (std::size_t i = 0; i <= n; ++i) {
    // The loop runs to n inclusive, so UNIV against itself is covered, while index n + 1 keeps its
    // error. In the merge tables that shared cell is written twice and ends as 1, Row, which keeps
    // UNIV.
    set->io[n * width + i] = set->io[i * width + n] = 0;
    set->ii[n * width + i] = set->oo[n * width + i] = 2;
    set->ii[i * width + n] = set->oo[i * width + n] = 1;
  }
  set->names = std::move(names);
  // UNIV has to be appended last, because the cells above were set for index n.
  set->names.emplace_back("UNIV");
  FamiliesInForce& f = inForce();
  std::lock_guard guard(f.lock);
  f.set = std::move(set);
  return true;
}

// The command word may be in any case, and words after the file name are ignored.
bool runLogicCompatibilityCommand(const char* commandLine, std::string* text) {
  const std::vector<std::string> w = words(commandLine ? commandLine : "");
  if (w.empty() || !sp_EqualNoCase(w[0], "ReadLogicCompatibility")) {
    *text = "Unknown Command";
    return false;
  }
  if (w.size() < 2) {
    *text = "No file name specified";
    return false;
  }
  UserInputFile file(w[1].c_str(), "logic compatibility file");
  if (!file.file()) {
    *text = "Cannot open '" + w[1] + "': " + file.cause();
    return false;
  }
  std::string reason;
  bool ok = readLogicCompatibility(file.file(), &reason);
  if (file.overLimit()) {
    ok = false;
    reason = file.cause();
  }
  *text = ok ? std::string() : "Command failed - " + reason + " (file '" + w[1] + "')";
  return ok;
}
