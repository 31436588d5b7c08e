// A source of netlist lines for the deck. It reads its whole input when it is
// made: included files and library sections are followed at once, .options
// lines pass the compatibility scanner, and top-level .map lines with the
// generated option and map lines are put in front of all others.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "reader/line/NetlistLine.h"
#include "reader/source/LibraryStreams.h"
#include "reader/source/SourceServices.h"
#include "platform/support/YString.h"

class SourceOptionScanner;

class Source {
public:
  // The netlist file: its first physical line becomes the title and the
  // global compatibility levels apply.
  Source(const YString& path, YString& title, const SourceServices& services);
  // A file of the run's own making (not one of its inputs) whose first line
  // is a netlist line.
  Source(const YString& path, const SourceServices& services);
  // A definition of a library file, for the library pass; the stream stays
  // the caller's; lines are echoed to `echoFile` when it is set.
  Source(SymLibStream* stream, FILE* echoFile, const SourceServices& services);
  virtual ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Full path of the stream being read; empty without one.
  virtual YString getFileName() const;
  // Reads the next logical line of the stream into the line.
  virtual bool readLine(NetlistLine& line);

  // The next line read, in delivery order; an empty line and false at the end.
  bool nextLine(NetlistLine& out);
  void echoLine(const NetlistLine& line) const;
  bool isOpen() const;
  int getLanguage() const;
  bool isLibrarySource() const { return isLibrarySource_; }
  FILE* echoFile() const { return echoFile_; }
  // The names of the variables of the streams' expression contexts.
  void collectStreamVariables(std::list<YString>& names) const;

  void pushStream(jifstream* stream);
  bool popStream();
  bool isStreamOpen(const jifstream& stream) const;
  bool openInclude(NetlistLine& line);
  bool openLibrarySection(NetlistLine& line);

protected:
  explicit Source(const SourceServices& services);
  // Reads every line; true when there is at least one.
  bool preRead(bool applyGlobalModes);
  // The stream being read, null when there is none.
  jifstream* currentStream() const { return stream_; }

private:
  struct SectionEntry {
    SymbolLoc location;
    int language = 0;
    bool duplicate = false;
  };
  struct SectionLookup {
    bool found = false;
    SymbolLoc location;
    int language = 0;
    YString message;
  };
  SectionLookup findSection(const YString& file, const YString& section);
  // Indexes the .lib sections of a file; false when it cannot be opened.
  bool scanLibraryFile(const YString& file, YString& message);
  void scanOptionLine(SourceOptionScanner& scanner, NetlistLine& line);
  // Logical paths expanded; relative paths taken from the folder of the
  // stream being read when there is one.
  YString resolveBesideCurrentFile(const YString& path) const;
  // A file named in a netlist: found from the working folder, else beside
  // the file being read; the working folder itself never changes.
  YString locateFile(const YString& path) const;

  jifstream* stream_ = nullptr;
  bool ownsStream_ = false;
  bool isLibrarySource_ = false;
  std::vector<jifstream*> streamStack_;
  FILE* echoFile_ = nullptr;
  // Key: full path and lower-case section name.
  std::map<std::pair<std::string, std::string>, SectionEntry> sectionIndex_;
  std::vector<std::string> scannedFiles_;
  std::deque<NetlistLine> lines_; // not handed out yet
  SharedText fileName_;           // of the stream last read
  SharedText fullPath_;
  SourceServices services_;
};

// Lines from a list of texts held in memory.
class StringListSource : public Source {
public:
  // Lines named "*** IMPLICIT ***" and numbered from 1; the texts are kept
  // as the lines' source text when `keepSourceText` is set.
  StringListSource(const std::vector<YString>& strings, bool keepSourceText, const SourceServices& services);
  // Lines that carry the given file name and, each of them, the given line
  // number: the text generated for a rewritten line, so that messages on it
  // point at that line.
  StringListSource(const std::vector<YString>& strings, const YString& fileName, std::int32_t lineNumber,
                   const SourceServices& services);

  YString getFileName() const override;
  // The next text; while an included file is open, its next line.
  bool readLine(NetlistLine& line) override;

private:
  std::vector<YString> strings_;
  std::size_t nextString_ = 0;
  std::int32_t nextLineNumber_ = 1;
  bool keepSourceText_;
  SharedText listFileName_;
  bool sameLineNumber_ = false;
};
