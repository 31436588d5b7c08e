// Sources: the pre-read of a whole input with its includes, library sections,
// embedded files and compatibility lines; lines handed out in order.
#include "reader/source/Source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "reader/entry/CircuitEntry.h"
#include "reader/source/SourceOptionScanner.h"
#include "platform/support/PathNames.h"
#include "platform/support/Tokenizer.h"
#include "platform/support/UserOptions.h"

namespace {

// Each constructor reads the whole input into a queue by way of preRead, and nextLine later
// empties that queue. preRead calls readLine, which takes a line from the current stream; an
// .include or a .lib line with a section pushes a new stream, so the next reads come from there
// until it ends and popStream returns to the file that named it. Library sections are found
// through an index of byte ranges that is filled when a file is first asked for. Generated option
// and map lines go to the front only after the last line is read, since any line may change them.
constexpr const char* kWordEnd = " =(),\t";
constexpr const char* kBlanks = " \t";
// The file name of lines given as texts without one.
constexpr const char* kImplicitFileName = "*** IMPLICIT ***";

// The text after its first word, the word ending at one of `wordEnd`.
std::string afterFirstWord(const std::string& text, const char* wordEnd) {
  // The rest still starts with the character that ended the word, so ".inc 'a.cir'" gives "
  // 'a.cir'" and callers trim it. A text of one word gives an empty string.
  const std::size_t start = text.find_first_not_of(wordEnd);
  if (start == std::string::npos)
    return std::string();
  const std::size_t end = text.find_first_of(wordEnd, start);
  return end == std::string::npos ? std::string() : text.substr(end);
}

std::string trimmed(const std::string& text, const char* characters) {
  const std::size_t start = text.find_first_not_of(characters);
  if (start == std::string::npos)
    return std::string();
  return text.substr(start, text.find_last_not_of(characters) - start + 1);
}

std::string firstBlankWord(const std::string& text) {
  const char* cursor = text.c_str();
  return sp_GetToken(cursor, kBlanks).str();
}

std::string secondBlankWord(const std::string& text) {
  const char* cursor = text.c_str();
  sp_GetToken(cursor, kBlanks);
  return sp_GetToken(cursor, kBlanks).str();
}

// "Cannot open 'x' in .INC control", and why the run may not read it.
YString openFailure(const YString& path, const char* control, const qzstream& stream) {
  std::string text = "Cannot open '" + path.str() + "' in " + control + " control";
  if (!stream.refusal().isEmpty())
    text += ": " + stream.refusal().str();
  return YString(text);
}

std::string lowerCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

Source::Source(const SourceServices& services) : services_(services) {}

Source::Source(const YString& path, YString& title, const SourceServices& services) : services_(services) {
  stream_ = new jifstream(path, 0, "netlist");
  ownsStream_ = true;
  // The title has to be taken before preRead, which would otherwise queue it as a netlist line. It
  // stays as the caller passed it when the file does not open.
  if (stream_->isOpen())
    stream_->getline(title);
  preRead(true);
}

Source::Source(const YString& path, const SourceServices& services) : services_(services) {
  stream_ = new jifstream(path, 0, nullptr);
  ownsStream_ = true;
  preRead(false);
}

Source::Source(SymLibStream* stream, FILE* echoFile, const SourceServices& services)
    : stream_(stream), isLibrarySource_(true), echoFile_(echoFile), services_(services) {
  preRead(false);
}

// While the stack holds entries, the current stream is one that pushStream took over, so it is
// deleted here. The stream at the bottom goes only when this object made it; a library pass stream
// is left to its caller.
Source::~Source() {
  while (!streamStack_.empty()) {
    delete stream_;
    stream_ = streamStack_.back();
    streamStack_.pop_back();
  }
  if (ownsStream_)
    delete stream_;
}

YString Source::getFileName() const { return stream_ ? stream_->fullPath() : YString(); }

bool Source::readLine(NetlistLine& line) {
  YString text;
  int lineNumber = 0;
  // False means only that the current stream has ended; preRead then pops to the stream below and
  // tries again.
  if (!stream_ || !stream_->gets(text, lineNumber))
    return false;
  line.setText(text, stream_->rawText(), stream_->deviceNameSeparator());
  // Lines of one file share its name and path.
  if (!(fileName_ == stream_->fileName()))
    fileName_ = stream_->fileName();
  if (!(fullPath_ == stream_->fullPath()))
    fullPath_ = stream_->fullPath();
  line.fileName = fileName_;
  line.fullPath = fullPath_;
  line.lineNumber = lineNumber;
  // The stack is non-empty exactly while a pushed stream is being read, also above the null bottom
  // entry of a StringListSource.
  line.fromOtherFile = isLibrarySource_ || !streamStack_.empty();
  line.setDialect(stream_->language());
  stream_->flushBuffer();
  if (!stream_->embeddedFile())
    stream_->noteExpressions(line.text);
  return true;
}

bool Source::nextLine(NetlistLine& out) {
  if (!lines_.empty()) {
    // Each line is handed out once: moved out and dropped, so a read holds
    // each line once.
    out = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }
  // The caller's line is reset so that it does not keep the content of the line before the end.
  out = NetlistLine();
  return false;
}

void Source::echoLine(const NetlistLine& line) const {
  if (echoFile_)
    std::fputs(line.sourceText.c_str(), echoFile_);
}

bool Source::isOpen() const { return stream_ && stream_->isOpen(); }

int Source::getLanguage() const { return stream_ ? stream_->language() : 0; }

void Source::collectStreamVariables(std::list<YString>& names) const {
  if (stream_)
    stream_->collectVariables(names);
}

// Takes ownership of the stream. The current one is stacked even when it is null, which lets a
// list of texts resume after an include.
void Source::pushStream(jifstream* stream) {
  streamStack_.push_back(stream_);
  stream_ = stream;
}

bool Source::popStream() {
  // The bottom stream is never popped; it stays current after its end, so getLanguage and
  // collectStreamVariables still reach it.
  if (streamStack_.empty())
    return false;
  delete stream_;
  stream_ = streamStack_.back();
  streamStack_.pop_back();
  return true;
}

// Catches recursion at any depth, since a file may come back through several others. The
// comparison is virtual: two different sections of one library file do not count as the same
// stream.
bool Source::isStreamOpen(const jifstream& stream) const {
  if (stream_ && stream_->isSameStream(stream))
    return true;
  return std::any_of(streamStack_.begin(), streamStack_.end(),
                     [&](const jifstream* open) { return open && open->isSameStream(stream); });
}

YString Source::resolveBesideCurrentFile(const YString& path) const {
  const YString translated = sp_TranslateSystemPath(path.c_str());
  const YString current = stream_ ? stream_->fullPath() : YString();
  if (current.isEmpty() || translated.isEmpty() || translated[0] == '/')
    return translated;
  // The join adds no separator and relies on the folder part ending in one: "m.inc" named in
  // "/a/b/top.cir" becomes "/a/b/m.inc".
  return YString(sp_SplitPath(current.c_str()).folder.str() + translated.str());
}

YString Source::locateFile(const YString& path) const {
  const YString translated = sp_TranslateSystemPath(path.c_str());
  struct stat info{};
  // Only a regular file counts, so a folder of the same name in the working folder does not hide a
  // file beside the netlist. The fallback path is not checked here; the caller finds out when it
  // opens it.
  if (stat(translated.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    return translated;
  return resolveBesideCurrentFile(translated);
}

bool Source::openInclude(NetlistLine& line) {
  line.listAsComment = true;
  const YString path =
      sp_TranslateSystemPath(trimmed(afterFirstWord(line.text.str(), kWordEnd), " \t\"'").c_str());
  // The included file starts in the language of the file that names it. The pointer frees the
  // stream on both error returns, and release hands it to the stack.
  auto stream = std::make_unique<jifstream>(locateFile(path), getLanguage(), "included file");
  if (!stream->isOpen()) {
    line.addError("%s", openFailure(path, ".INC", *stream));
    return false;
  }
  // Must come before the push, or the new stream would be compared with itself and every include
  // would look recursive.
  if (isStreamOpen(*stream)) {
    line.addError("Recursive use of .INCLUDE");
    return false;
  }
  pushStream(stream.release());
  return true;
}

bool Source::openLibrarySection(NetlistLine& line) {
  std::string argument = trimmed(afterFirstWord(line.text.str(), kBlanks), kBlanks);
  // An empty argument is reported by the deck's .lib handler.
  if (argument.empty())
    return false;
  // An argument that starts with a quote gets one quote style throughout before it is split into
  // tokens.
  if (argument[0] == '\'' || argument[0] == '"')
    std::replace(argument.begin(), argument.end(), '\'', '"');
  const char* cursor = argument.c_str();
  const YString file = sp_StrTok(cursor, kBlanks);
  const YString section = sp_StrTok(cursor, kBlanks);
  // Without a section the whole library is meant. No stream is pushed: the line is rewritten with
  // the located path, keeping its source text, and stays in the queue as a .lib line.
  if (section.isEmpty()) {
    const YString library = locateFile(argument[0] == '"' ? file : YString(argument));
    line.setText(YString(".lib \"" + library.str() + "\""), line.sourceText.get(), "");
    // The library pass skips a file it cannot open; say so where it is named.
    // A file the run writes is no library of it.
    if (const qzstream probe(library.c_str(), "library file"); !probe.refusal().isEmpty())
      line.addError("%s", openFailure(library, ".LIB", probe));
    else if (!probe.isOpen())
      line.addWarning("%s", openFailure(library, ".LIB", probe));
    return true;
  }
  line.kind = lkLibSection;
  line.listAsComment = true;
  // The working folder is not tried first here, unlike in locateFile. The full path is also the
  // index key, so different spellings of one file share its scan.
  const YString fullPath = sp_GetFullPath(resolveBesideCurrentFile(file));
  const SectionLookup lookup = findSection(fullPath, section);
  if (!lookup.found) {
    line.addError("%s", lookup.message);
    return false;
  }
  auto stream = std::make_unique<SectionStream>(lookup.location, lookup.language, section);
  if (isStreamOpen(*stream)) {
    line.addError("Recursive use of .LIB");
    return false;
  }
  pushStream(stream.release());
  // A message on a successful lookup comes from the scan, which met an unterminated section
  // further down; the section asked for is still usable.
  if (!lookup.message.isEmpty())
    line.addWarning("%s", lookup.message);
  return true;
}

Source::SectionLookup Source::findSection(const YString& file, const YString& section) {
  SectionLookup lookup;
  // Section names are matched without regard to case, file paths exactly.
  const auto key = std::make_pair(file.str(), lowerCase(section.str()));
  auto entry = sectionIndex_.find(key);
  if (entry == sectionIndex_.end()) {
    const bool scanned = std::find(scannedFiles_.begin(), scannedFiles_.end(), file.str()) != scannedFiles_.end();
    if (!scanned && !scanLibraryFile(file, lookup.message))
      return lookup;
    entry = sectionIndex_.find(key);
    if (entry == sectionIndex_.end()) {
      lookup.message = YString(PrintfBuf::printf("Cannot find section '%s' in file '%s'", {section, file}));
      return lookup;
    }
  }
  // A repeated name is an error only for a netlist that asks for it; the other sections of the
  // file stay usable.
  if (entry->second.duplicate) {
    lookup.message = YString(PrintfBuf::printf("Section name '%s' is duplicated in file '%s'", {section, file}));
    return lookup;
  }
  lookup.found = true;
  lookup.location = entry->second.location;
  lookup.language = entry->second.language;
  return lookup;
}

bool Source::scanLibraryFile(const YString& file, YString& message) {
  // Recorded before the open, so a path is tried once at most, even when it fails.
  scannedFiles_.push_back(file.str());
  SpiceStream stream(file.c_str(), 0, "library file");
  if (!stream.isOpen()) {
    message = openFailure(file, ".LIB", stream);
    return false;
  }
  YString text;
  int lineNumber = 0;
  for (;;) {
    std::string name;
    bool started = false;
    while (!started && stream.gets(text, lineNumber)) {
      if (sp_EqualNoCase(firstBlankWord(text.str()), ".lib")) {
        name = secondBlankWord(text.str());
        started = true;
      }
    }
    if (!started)
      return true;
    SymbolLoc location;
    location.path = file;
    // Taken after the .lib line has been read, so the range leaves that line out. With a header
    // ending at byte 10 and .endl starting at byte 50, the section is 10 to 50.
    location.startOffset = stream.bytePosition();
    location.lineNumber = stream.lineCount();
    bool ended = false;
    std::int64_t before = stream.bytePosition();
    // Only .endl matters inside a section: a .lib line here is part of the body and starts no
    // entry of its own.
    while (stream.gets(text, lineNumber)) {
      if (sp_EqualNoCase(firstBlankWord(text.str()), ".endl")) {
        ended = true;
        break;
      }
      before = stream.bytePosition();
    }
    // The scan stops here but succeeds, so sections indexed earlier in the file remain available
    // and the message travels on with the result.
    if (!ended) {
      message = YString(
          PrintfBuf::printf(".LIB entry '%s' in file '%s' not terminated with .ENDL", {YString(name), file}));
      return true;
    }
    location.endOffset = before;
    const auto key = std::make_pair(file.str(), lowerCase(name));
    auto existing = sectionIndex_.find(key);
    if (existing != sectionIndex_.end())
      existing->second.duplicate = true;
    else
      sectionIndex_.emplace(key, SectionEntry{location, stream.language(), false});
  }
}

void Source::scanOptionLine(SourceOptionScanner& scanner, NetlistLine& line) {
  if (services_.entry)
    services_.entry->scanOptions(scanner, line, false);
}

bool Source::preRead(bool applyGlobalModes) {
  SourceOptionScanner scanner;
  std::vector<NetlistLine> front;
  int depth = 0;
  bool embedded = false;
  for (;;) {
    NetlistLine line;
    bool read = readLine(line);
    // Several nested files can end at the same point, so streams are popped until one yields a
    // line or the bottom is reached.
    while (!read && popStream())
      read = readLine(line);
    if (!read)
      break;
    // Between the .file and .endf kinds, lines are queued untouched: an include there is not
    // followed, options are not scanned and subcircuit depth does not change.
    if (embedded) {
      if (line.kind == lkEndf) {
        embedded = false;
        if (stream_)
          stream_->setEmbeddedFile(false);
      }
    } else {
      switch (line.kind) {
      case lkInclude:
        openInclude(line);
        break;
      case lkLib:
        openLibrarySection(line);
        break;
      case lkSubckt:
        ++depth;
        break;
      case lkEnds:
        // A stray .ends must not take the depth below zero, or later top-level .map lines would no
        // longer be moved to the front.
        if (depth > 0)
          --depth;
        break;
      case lkFile:
        embedded = true;
        if (stream_)
          stream_->setEmbeddedFile(true);
        break;
      case lkOptions:
        scanOptionLine(scanner, line);
        break;
      case lkTemp:
        // A .temp line counts as setting the option, so no mode generates a line for it.
        scanner.markGiven("temp");
        break;
      default:
        break;
      }
      if (line.kind == lkMap && depth == 0) {
        front.push_back(std::move(line));
        continue;
      }
    }
    // An include line is queued before the lines of its file, because the pushed stream is first
    // read in the next round.
    lines_.push_back(std::move(line));
  }
  if (applyGlobalModes) {
    // The user's levels apply only to modes the input did not set, and must be in place before
    // impliedLines is called.
    for (const char* mode : {kHSpiceCompatibilityOption, kPSpiceCompatibilityOption})
      if (!scanner.hasSeen(mode))
        scanner.applyModeLevel(mode, sp_GetIntOption(mode));
  }
  for (const YString& text : scanner.impliedLines(services_.devices))
    front.emplace_back(text);
  // The final order is the input's top-level .map lines, generated .options lines, generated .map
  // lines, then the rest.
  lines_.insert(lines_.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
  return !lines_.empty();
}

StringListSource::StringListSource(const std::vector<YString>& strings, bool keepSourceText,
                                   const SourceServices& services)
    : Source(services), strings_(strings), keepSourceText_(keepSourceText), listFileName_(kImplicitFileName) {
  // Called here and not in the base constructor, where the virtual readLine would still be the
  // base version and the texts not yet copied.
  preRead(false);
}

StringListSource::StringListSource(const std::vector<YString>& strings, const YString& fileName,
                                   std::int32_t lineNumber, const SourceServices& services)
    : Source(services), strings_(strings), nextLineNumber_(lineNumber), keepSourceText_(false),
      listFileName_(fileName.isEmpty() ? YString(kImplicitFileName) : fileName), sameLineNumber_(true) {
  preRead(false);
}

YString StringListSource::getFileName() const { return YString(); }

bool StringListSource::readLine(NetlistLine& line) {
  // An include opened by one of the texts is read to its end first; once popped, the current
  // stream is null again and the list goes on.
  if (currentStream())
    return Source::readLine(line);
  if (nextString_ >= strings_.size())
    return false;
  const std::string& raw = strings_[nextString_++].str();
  const std::size_t start = raw.find_first_not_of(kBlanks);
  const YString text(start == std::string::npos ? std::string() : raw.substr(start));
  line.setText(text, keepSourceText_ ? text : YString(), "");
  line.fileName = listFileName_;
  // From 1, three texts are numbered 1, 2, 3; with a fixed number of 42, all three carry 42.
  line.lineNumber = sameLineNumber_ ? nextLineNumber_ : nextLineNumber_++;
  return true;
}
