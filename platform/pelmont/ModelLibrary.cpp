// Indexing and search of model library files.
#include "platform/pelmont/ModelLibrary.h"

#include <string>

#include "platform/kelvar/MessageHandler.h"
#include "platform/kelvar/SpiceStream.h"
#include "platform/kelvar/Tokenizer.h"

namespace {

// Indexes library files once and then answers searches from memory. prepare reads each file
// through indexFile, which records the place and count of the subcircuits, models and parameters
// defined outside any subcircuit. A search then steps through the readable files with nextLibrary,
// and findDefinition looks only in the file it stopped at; rewind starts again from the first.
constexpr const char* kWordEnd = " =(),\t";

// The names a .param text defines: the word before each '=' outside quotes,
// braces and parentheses (blanks may stand around the '='), a function's name without
// its arguments.
std::vector<std::string> parameterNames(const std::string& text) {
  // For " w=1 f(x)={x*w}" the result is "w" and "f": the parentheses stay in the word "f(x)" until
  // it is cut at the first one.
  std::vector<std::string> names;
  int depth = 0;
  char quote = 0;
  std::string word;
  std::string lastWord;
  for (char c : text) {
    if (quote) {
      // Only the character that opened the quote closes it, so the other kind may stand inside.
      quote = c == quote ? 0 : quote;
      word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      word += c;
    } else if (c == '{' || c == '}' || c == '(' || c == ')') {
      // Braces and parentheses share one depth, which stops at zero so that a stray closing one
      // cannot hide the names after it.
      depth = c == '{' || c == '(' ? depth + 1 : (depth > 0 ? depth - 1 : 0);
      word += c;
    } else if (depth == 0 && (c == ' ' || c == '\t')) {
      if (!word.empty())
        lastWord = word;
      word.clear();
    } else if (depth == 0 && c == '=') {
      // In "a = 1" the blank has already moved "a" to lastWord, leaving word empty when the '='
      // arrives.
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

} // namespace

ModelLibrary::ModelLibrary(std::vector<YString> files, bool diagnostics, MessageHandler* handler)
    : diagnostics_(diagnostics), handler_(handler) {
  // Files start as not readable, so nextLibrary passes over them until prepare has run.
  for (YString& file : files)
    files_.push_back(FileIndex{std::move(file), false, {}, {}, {}});
}

// Belongs before the first search and should run once, since indexing adds to the counts already
// held.
void ModelLibrary::prepare() {
  for (FileIndex& file : files_)
    indexFile(file);
}

void ModelLibrary::rewind() {
  next_ = 0;
  current_ = nullptr;
}

// After the last readable file current_ is null, so findDefinition finds nothing until rewind and
// another call here.
bool ModelLibrary::nextLibrary() {
  while (next_ < files_.size()) {
    FileIndex& file = files_[next_++];
    if (file.readable) {
      current_ = &file;
      return true;
    }
  }
  current_ = nullptr;
  return false;
}

// On success found is the number of definitions of the name in the current file and location is
// the first of them. On a miss found is 0 and location is left as it was.
bool ModelLibrary::findDefinition(SymbolLoc& location, int& found, const YString& name, LibraryDefinitionKind kind,
                                  int, const YString&) {
  found = 0;
  if (!current_)
    return false;
  const NameIndex& index = kind == LibraryDefinitionKind::Subcircuit ? current_->subcircuits
                           : kind == LibraryDefinitionKind::Parameter ? current_->parameters
                                                                       : current_->models;
  const auto entry = index.find(name.view());
  if (entry == index.end())
    return false;
  location = entry->second.location;
  found = entry->second.count;
  return true;
}

void ModelLibrary::diagnose(const std::string& text) {
  if (diagnostics_ && handler_)
    handler_->emit(MessageHandler::Info, text);
}

void ModelLibrary::indexFile(FileIndex& file) {
  SpiceStream stream(file.path.c_str(), 0);
  if (!stream.isOpen()) {
    diagnose("Cannot open library file '" + file.path.str() + "'\n");
    return;
  }
  file.readable = true;
  // The first definition keeps its location; later ones only raise the count and are reported.
  auto record = [&](NameIndex& index, const std::string& name, const SymbolLoc& location, const char* what) {
    Definition& definition = index[name];
    if (++definition.count == 1)
      definition.location = location;
    else
      diagnose(std::string("Duplicate ") + what + " '" + name + "' in library file '" + file.path.str() + "'\n");
  };
  YString text;
  int lineNumber = 0;
  int depth = 0;
  SymbolLoc subcircuit;
  std::string subcircuitName;
  for (;;) {
    // Both positions are taken before gets moves the stream on, so that the location begins at the
    // statement itself.
    const std::int64_t before = stream.bytePosition();
    const int linesBefore = stream.lineCount();
    if (!stream.gets(text, lineNumber))
      break;
    const std::vector<YString> words = sp_SplitTokens(text.c_str(), kWordEnd);
    if (words.empty())
      continue;
    const YString& keyword = words[0];
    SymbolLoc location;
    location.path = file.path;
    location.startOffset = before;
    location.endOffset = stream.bytePosition();
    location.lineNumber = linesBefore;
    if (keyword.equalsNoCase(".subckt")) {
      // Only the outermost subcircuit is recorded. A nested one raises depth to 2, and its .ends
      // brings it back to 1 without closing the outer one.
      if (depth++ == 0 && words.size() > 1) {
        subcircuit = location;
        subcircuitName = words[1].str();
      }
    } else if (keyword.equalsNoCase(".ends")) {
      if (depth > 0 && --depth == 0 && !subcircuitName.empty()) {
        // Stretches the location from the .subckt line to just past its .ends, so that it covers
        // the whole body.
        subcircuit.endOffset = stream.bytePosition();
        record(file.subcircuits, subcircuitName, subcircuit, "subcircuit");
        subcircuitName.clear();
      }
    } else if (depth == 0 && keyword.equalsNoCase(".model") && words.size() > 1) {
      const std::string& model = words[1].str();
      // The name is cut at its first dot, so "nch.1" and "nch.2" are both counted under "nch".
      record(file.models, model.substr(0, model.find('.')), location, "model");
    } else if (depth == 0 && (keyword.equalsNoCase(".param") || keyword.equalsNoCase(".parameter"))) {
      const std::string& t = text.str();
      // Skips the keyword, so that only the text after it is searched for names.
      const std::size_t start = t.find_first_of(kWordEnd);
      for (const std::string& name : parameterNames(start == std::string::npos ? std::string() : t.substr(start)))
        record(file.parameters, name, location, "parameter");
    }
  }
  // A subcircuit still open at the end of the file was never recorded, so a search will not find
  // it.
  if (depth > 0 && !subcircuitName.empty())
    diagnose("Subcircuit '" + subcircuitName + "' in library file '" + file.path.str() + "' has no .ends\n");
}

std::shared_ptr<ModelLibrary> plm_CreateModelLibrary(const std::vector<YString>& files, bool diagnostics,
                                                     MessageHandler* handler) {
  return std::make_shared<ModelLibrary>(files, diagnostics, handler);
}
