// Reading a library file into its index of definitions.
#include "platform/modelindex/LibraryFileIndex.h"

#include <sys/stat.h>

#include "platform/support/SpiceStream.h"
#include "platform/support/Tokenizer.h"

namespace {

// With '=' and the parentheses among the separators, the type word in ".model D1 D(Is=1n)" ends at
// the parenthesis and is read as D.
constexpr const char* kWordEnd = " =(),\t";

// The names a .param text defines: the word before each '=' outside quotes,
// braces and parentheses (blanks may stand around the '='), a function's name without
// its arguments.
std::vector<std::string> parameterNames(const std::string& text) {
  // For "a = 1 f(x)={x+1}" the result is a and f: the blank moves "a" to lastWord, where the '='
  // finds it, and "f(x)" is cut at its parenthesis.
  std::vector<std::string> names;
  int depth = 0;
  char quote = 0;
  std::string word;
  std::string lastWord;
  for (char c : text) {
    if (quote) {
      quote = c == quote ? 0 : quote;
      word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      word += c;
    } else if (c == '{' || c == '}' || c == '(' || c == ')') {
      // A stray closing bracket leaves the depth at 0; a negative depth would hide the names after
      // it.
      depth = c == '{' || c == '(' ? depth + 1 : (depth > 0 ? depth - 1 : 0);
      word += c;
    } else if (depth == 0 && (c == ' ' || c == '\t')) {
      // A run of blanks must not replace lastWord with an empty word, or the name before a spaced
      // '=' would be lost.
      if (!word.empty())
        lastWord = word;
      word.clear();
    } else if (depth == 0 && c == '=') {
      std::string name = word.empty() ? lastWord : word;
      name = name.substr(0, name.find('('));
      if (!name.empty())
        names.push_back(name);
      word.clear();
      lastWord.clear();
    } else {
      word += c;
    }
  }
  return names;
}

// The nodes of a .subckt line: the words after the name up to "params:" or
// the first word followed by '='.
int subcircuitPins(const std::string& text) {
  // Split at blanks only, so that '=' stays visible. In ".subckt amp in out vcc gain = 10"
  // counting starts at "in" and stops at "gain", whose next word begins with '=', which gives 3
  // pins.
  const std::vector<YString> words = sp_SplitTokens(text.c_str(), " \t");
  int pins = 0;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i].str();
    if (words[i].equalsNoCase("params:") || w.find('=') != std::string::npos ||
        (i + 1 < words.size() && words[i + 1].str().front() == '='))
      break;
    ++pins;
  }
  return pins;
}

} // namespace

LibraryFileIndex indexLibraryFile(const YString& path) {
  LibraryFileIndex file;
  file.path = path;
  struct stat status {};
  // Size and time are taken before the contents are read. A change made during the reading then
  // leaves an older time here, and the next comparison sees the file as changed.
  if (::stat(path.c_str(), &status) == 0) {
    file.size = status.st_size;
    file.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  }
  SpiceStream stream(path.c_str(), 0, "library file");
  if (!stream.isOpen()) {
    file.diagnostics.push_back("Cannot open library file '" + path.str() + "'\n");
    return file;
  }
  file.readable = true;
  auto record = [&](LibraryFileIndex::NameIndex& index, const std::string& name, const LibraryDefinition& found,
                    const char* what) {
    // A new name gets an entry with count 0, so the increment yields 1 for the first definition.
    // The count is saved across the assignment because `found` carries its own. Later definitions
    // raise the count and add a message, but leave the first location in place.
    LibraryDefinition& definition = index[name];
    if (++definition.count == 1) {
      const int count = definition.count;
      definition = found;
      definition.count = count;
      if (&index != &file.parameters)
        file.order.emplace_back(&index == &file.subcircuits, name);
    } else {
      file.diagnostics.push_back(std::string("Duplicate ") + what + " '" + name + "' in library file '" + path.str() +
                                 "'\n");
    }
  };
  YString text;
  int lineNumber = 0;
  int depth = 0;
  LibraryDefinition subcircuit;
  std::string subcircuitName;
  for (;;) {
    // Position and line count are taken before gets moves the stream, so they mark where this text
    // starts. The line number therefore counts from 0.
    const std::int64_t before = stream.bytePosition();
    const int linesBefore = stream.lineCount();
    if (!stream.gets(text, lineNumber))
      break;
    const std::vector<YString> words = sp_SplitTokens(text.c_str(), kWordEnd);
    if (words.empty())
      continue;
    const YString& keyword = words[0];
    LibraryDefinition definition;
    definition.location.path = path;
    definition.location.startOffset = before;
    definition.location.endOffset = stream.bytePosition();
    definition.location.lineNumber = linesBefore;
    if (keyword.equalsNoCase(".subckt")) {
      // Nested subcircuits change the depth but are not recorded. The outermost one is held in
      // `subcircuit` until its .ends, where its end offset becomes known.
      if (depth++ == 0 && words.size() > 1) {
        subcircuit = definition;
        subcircuit.location.name = words[1];
        subcircuit.type = YString("X");
        subcircuit.pins = subcircuitPins(text.str());
        subcircuitName = words[1].str();
      }
    } else if (keyword.equalsNoCase(".ends")) {
      // An .ends without an open subcircuit is ignored, and the depth cannot fall below 0.
      if (depth > 0 && --depth == 0 && !subcircuitName.empty()) {
        subcircuit.location.endOffset = stream.bytePosition();
        record(file.subcircuits, subcircuitName, subcircuit, "subcircuit");
        subcircuitName.clear();
      }
    } else if (depth == 0 && keyword.equalsNoCase(".model") && words.size() > 1) {
      // Models inside a subcircuit do not get here. The index key stops at the first dot, so
      // "nch.3" is filed under "nch", while the location keeps the whole word.
      const std::string& model = words[1].str();
      definition.location.name = words[1];
      definition.type = words.size() > 2 ? words[2] : YString();
      record(file.models, model.substr(0, model.find('.')), definition, "model");
    } else if (depth == 0 && (keyword.equalsNoCase(".param") || keyword.equalsNoCase(".parameter"))) {
      const std::string& t = text.str();
      const std::size_t start = t.find_first_of(kWordEnd);
      // One line may define several parameters; they share its byte range and differ in name.
      for (const std::string& name : parameterNames(start == std::string::npos ? std::string() : t.substr(start))) {
        definition.location.name = YString(name);
        record(file.parameters, name, definition, "parameter");
      }
    }
  }
  // A subcircuit still open at the end of the file is reported but not indexed, since recording
  // happens at .ends.
  if (depth > 0 && !subcircuitName.empty())
    file.diagnostics.push_back("Subcircuit '" + subcircuitName + "' in library file '" + path.str() +
                               "' has no .ends\n");
  return file;
}
