// The deck: construction, the read loop over a stack of sources, closing of
// definition scopes and the entry order of the stored lines.
#include "reader/deck/Deck.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/analysis/AnalysisTable.h"
#include "reader/deck/LibraryImport.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/source/Source.h"
#include "platform/support/EchoText.h"
#include "platform/support/PathNames.h"
#include "platform/modelindex/NetlistPreprocessor.h"
#include "platform/support/UserOptions.h"

namespace {

MakeOption warnSubControls("WarnSubControls", UserOptionType::Bool, "false", 0, true);
MakeOption allowDupSubckts("AllowDupSubckts", UserOptionType::Bool, "false", 0, true);
MakeOption noEmbedSubModels("NoEmbedSubModels", UserOptionType::Bool, "false", 0, false);

// The first word of a dot line the keyword table does not know: a misspelt
// control, which would otherwise vanish as a comment. Empty for other lines,
// for ".end" and for ".endl", which the sources take as the end of a section.
std::string unknownControlWord(const NetlistLine& line) {
  const std::string& text = line.text.str();
  if (line.kind != lkComment || text.empty() || text[0] != '.')
    return std::string();
  const std::string word = text.substr(0, text.find_first_of(" \t(),="));
  if (sp_EqualNoCase(word, ".end") || sp_EqualNoCase(word, ".endl"))
    return std::string();
  return word;
}

// An error on a line to be entered that holds a control byte: it would become
// part of a name no one can see or type, such as a second node "in<BS>" beside
// "in". True when the line has one.
bool refuseControlBytes(NetlistLine& line) {
  const std::string_view text = line.text.view();
  const std::size_t at = sp_FindControlByte(text);
  if (at == std::string_view::npos)
    return false;
  std::size_t start = text.find_last_of(" \t", at);
  start = start == std::string_view::npos ? 0 : start + 1;
  const std::size_t end = text.find_first_of(" \t", at);
  const std::string_view word = text.substr(start, end == std::string_view::npos ? end : end - start);
  line.addError("Control character %s in '%s': names and values may not hold control characters",
                sp_EchoText(text.substr(at, 1)), sp_EchoText(word));
  return true;
}

} // namespace

Deck::Deck(DeviceDatabaseInterface* devices, CircuitEntry& circuitEntry)
    : embeddedFiles(std::make_shared<EmbeddedFileList>()), modelMap(circuitEntry.copyModelMapTable()),
      deviceDatabase(devices), entry(circuitEntry) {
  topScope = std::make_unique<DeckScope>(&topLines);
  topExpansion = std::make_unique<ExpansionFrame>(
      &topLines, entry.makeSubcktContext(sp_GetBoolOption("ForceGlobalHash"), false, &globalNodes));
  currentScope = topScope.get();
  currentExpansion = topExpansion.get();
}

Deck::~Deck() {
  // Scopes still open belong to the deck too.
  for (DeckScope* scope : scopeStack)
    if (scope != topScope.get())
      delete scope;
  if (currentScope != topScope.get())
    delete currentScope;
}

SourceServices Deck::sourceServices() { return SourceServices{&entry, deviceDatabase}; }

bool Deck::readNetlistFile(const YString& path, const YString& endText) {
  Source source(path, title, sourceServices());
  if (!source.isOpen())
    return false;
  readSource(source, endText);
  source.collectStreamVariables(referencedNames);
  return true;
}

void Deck::readStringList(const std::vector<YString>& texts) {
  StringListSource source(texts, true, sourceServices());
  readSource(source, YString());
}

void Deck::readSource(Source& source, const YString& endText) {
  readLoop(source, endText);
  if (!currentScope->pendingPreprocess.empty()) {
    preprocessLines(currentScope->pendingPreprocess);
    currentScope->pendingPreprocess.clear();
  }
}

void Deck::readLoop(Source& outerSource, const YString& endText) {
  const bool warnInSubcircuits = sp_GetBoolOption("WarnSubControls");
  bool endPending = !endText.isEmpty();
  // Generated text is read from sources of its own, each before the rest of
  // the source that was current when it was made.
  std::vector<std::unique_ptr<Source>> generatedSources;
  std::vector<Source*> suspended;
  Source* current = &outerSource;
  for (;;) {
    // The last definition added is pushed first, so they are read in the order added.
    for (auto generated = generatedDefinitions.rbegin(); generated != generatedDefinitions.rend(); ++generated) {
      suspended.push_back(current);
      generatedSources.push_back(std::make_unique<StringListSource>(
          (*generated)->lines, (*generated)->fullPath, (*generated)->lineNumber, sourceServices()));
      current = generatedSources.back().get();
    }
    generatedDefinitions.clear();
    NetlistLine line;
    bool read = current->nextLine(line);
    while (!read && !suspended.empty()) {
      current = suspended.back();
      suspended.pop_back();
      read = current->nextLine(line);
    }
    if (!read) {
      if (!endPending)
        break;
      line.setText(endText, endText, "");
      line.fileName = YString();
      endPending = false;
    }
    Source& source = *current;
    const ReadHandlerRow* row = findReadHandler(line.kind);
    // Lines of a kind without a row (comments, lines that start with neither
    // a letter nor a dot, such as the end-of-file byte 0x1A of files written
    // on old systems) are dropped unread.
    if (!row) {
      const std::string unknown = unknownControlWord(line);
      if (!unknown.empty() && (simulatorSection == 1 || simulatorSection == 3)) {
        line.addWarning("Unknown control '%s' ignored", sp_EchoText(unknown));
        keepForMessages(line);
      }
      continue;
    }
    if (refuseControlBytes(line)) {
      keepForMessages(line);
      continue;
    }
    // An end text given by the run replaces the netlist's own analysis lines.
    bool skipped = endPending && line.kind == lkAnalysis && isAnalysisLine(line.text);
    if (row->topLevelOnly && !currentScope->definition.isNull())
      continue;
    bool needsPreprocessing = false;
    if (row->handler && !skipped) {
      if (row->anySimulatorSection || simulatorSection == 1 || simulatorSection == 3) {
        row->handler(*this, line, &source, needsPreprocessing);
        source.echoLine(line);
      } else {
        skipped = true;
      }
    }
    if (skipped)
      continue;
    NetlistLine* copy = &allLines.emplace_back(std::move(line));
    if (row->entryPhase != 0)
      copy->entryPhase = row->entryPhase;
    if (needsPreprocessing) {
      currentScope->pendingPreprocess.push_back(copy);
    } else if (copy->kind == lkAnalysis) {
      warnIgnoredAnalysisWords(*copy);
      analysisLines.push_back(copy);
    } else if (row->controlLine) {
      if (warnInSubcircuits && !currentScope->definition.isNull())
        copy->addWarning("Unexpected dot control in subcircuit");
      topScope->getLines()->push_back(copy);
    } else if (LineList* lines = currentScope->getLines()) {
      lines->push_back(copy);
    }
    if (!needsPreprocessing && copy->kind != lkFile)
      listedLines.push_back(copy);
  }
  topScope->resolveModels(entry, deviceDatabase, messages);
}

void Deck::reportUnterminatedDefinition() {
  const SubcktDefRef& open = currentScope->definition;
  for (auto stored = allLines.rbegin(); stored != allLines.rend(); ++stored) {
    NetlistLine& line = *stored;
    if ((line.kind == lkSubckt || line.kind == lkBlock) && line.subckt.get() == open.get()) {
      line.addError("Sub-circuit '%s' has no .ENDS: every line after its .SUBCKT became part of it",
                    open.getName());
      return;
    }
  }
}

void Deck::keepForMessages(const NetlistLine& line) {
  listedLines.push_back(&allLines.emplace_back(line));
}

void Deck::closeScope(NetlistLine* line, Source* source, bool*) {
  if (scopeStack.empty()) {
    if (line)
      line->addError(".ENDS control found without matching .SUBCKT");
    return;
  }
  DeckScope& scope = *currentScope;
  if (!scope.pendingPreprocess.empty()) {
    preprocessLines(scope.pendingPreprocess);
    scope.pendingPreprocess.clear();
  }
  const YString scopeName = scope.definition.getName();
  scope.applyDialect();
  scope.sortLines();
  if (source && source->isLibrarySource() && !sp_GetBoolOption("NoEmbedSubModels") && line)
    importEmbeddedDefinitions(*this, *line, *source, scope);
  LineList* lines = scope.getLines();
  for (SubcktDefRef& ref : scope.subcktRefs) {
    if (ref.isDefined()) {
      ref.setName(YString(scopeName.str() + "." + ref.getName().str()));
      continue;
    }
    auto top = topScope->subcktRefs.find(ref);
    if (top != topScope->subcktRefs.end()) {
      if (lines)
        for (NetlistLine* member : *lines)
          member->rebindSubckt(*top);
    } else {
      topScope->subcktRefs.push_back(ref);
    }
  }
  scope.models.forEach([&](const ModelDefRef& model, const ModelDefRef&) {
    if (model.isDefined()) {
      model.get()->isLocal = true;
      return;
    }
    const ModelDefRef top = findModel(topScope->models, model);
    if (!top.isNull()) {
      if (lines)
        for (NetlistLine* member : *lines)
          member->modelRefs.rebind(top);
    } else {
      topScope->models.add(model, model);
    }
  });
  scope.resolveModels(entry, deviceDatabase, messages);
  scope.exportModels(*topScope);
  if (currentScope != topScope.get()) {
    delete currentScope;
    currentScope = scopeStack.back();
    scopeStack.pop_back();
  }
}

void Deck::finishRead() {
  topScope->sortLines();
  limitExpansion();
}

namespace {

// The two files of one preprocessing step, removed when the step ends. Both
// are created exclusively: a file or link that another user planted at the
// output's name is never written through; the step takes other names then.
struct PreprocessFiles {
  PreprocessFiles() {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string pattern = sp_TranslateSystemPath("%TEMPPATH%").str() + "/sim-preprocess-XXXXXX";
      const int fd = mkstemp(pattern.data());
      if (fd < 0)
        return;
      const std::string reserved = pattern + ".deck";
      const int outputFd = open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (outputFd < 0) {
        const int error = errno;
        close(fd);
        unlink(pattern.c_str());
        if (error != EEXIST)
          return;
        continue;
      }
      close(outputFd);
      input = pattern;
      output = reserved;
      file = fdopen(fd, "w");
      if (!file)
        close(fd);
      return;
    }
  }
  ~PreprocessFiles() {
    if (file)
      std::fclose(file);
    if (!input.empty()) {
      std::remove(input.c_str());
      std::remove(output.c_str());
    }
  }
  PreprocessFiles(const PreprocessFiles&) = delete;
  PreprocessFiles& operator=(const PreprocessFiles&) = delete;

  std::string input;
  std::string output;
  FILE* file = nullptr;
};

bool isVarLine(const NetlistLine& line) {
  const std::string& text = line.text.str();
  const std::size_t end = text.find_first_of(" \t");
  return strncasecmp(text.c_str(), ".var", 4) == 0 && (end == std::string::npos ? text.size() : end) == 4;
}

} // namespace

void Deck::preprocessLines(std::list<NetlistLine*>& pending) {
  if (pending.empty())
    return;
  const auto fail = [this](const std::list<YString>& errors) {
    messages.push_back("Errors found during netlist preprocessing:");
    messages.insert(messages.end(), errors.begin(), errors.end());
  };
  PreprocessFiles files;
  if (!files.file) {
    fail({"Cannot write the lines to preprocess to a temporary file"});
    return;
  }
  // The translation sees every .var line before the lines that may use it.
  std::string text = "**Preprocessed lines\n";
  for (const NetlistLine* line : pending)
    if (isVarLine(*line))
      text += line->text.str() + "\n";
  for (const NetlistLine* line : pending) {
    if (isVarLine(*line))
      continue;
    // Other devices the dialect calls as subcircuits get a subcircuit name.
    const bool prefix = line->kind == lkDeviceX && !line->text.isEmpty() && line->text[0] != 'x' &&
                        line->text[0] != 'X';
    text += (prefix ? "X$" : "") + line->text.str() + "\n";
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), files.file) == text.size();
  const bool closed = std::fclose(files.file) == 0;
  files.file = nullptr;
  if (!written || !closed) {
    fail({"Cannot write the lines to preprocess to a temporary file"});
    return;
  }
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  PreprocessorMessages report;
  if (!preprocessor->preprocess(YString(files.input), YString(files.output), *preprocessor->getOptions(), report)) {
    fail(report.errors);
    return;
  }
  Source source(YString(files.output), sourceServices());
  if (!source.isOpen()) {
    fail({"Cannot read the preprocessed lines"});
    return;
  }
  readLoop(source, YString());
}

void readEndsControl(Deck& deck, NetlistLine& line, Source* source, bool& needsPreprocessing) {
  deck.closeScope(&line, source, &needsPreprocessing);
}
