// The streams the sources read: jifstream reads a whole file and evaluates
// expressions for the reader; SymLibStream reads one definition (a byte range)
// of a library file and can rename its first .model or .subckt to the name it
// was asked for; SectionStream reads one .lib section of a library file.
#pragma once

#include <cstdint>
#include <list>

#include "platform/support/PathNames.h"
#include "platform/support/SpiceStream.h"
#include "platform/support/SymbolLoc.h"
#include "platform/support/YString.h"

class Circuit;

class jifstream : public SpiceStream {
public:
  // `what` as for qzstream.
  jifstream(const YString& path, int language, const char* what = "netlist file");
  ~jifstream() override;

  // Parses and evaluates an expression in the stream's own circuit; the
  // result is the value as "%.15g". False when the text does not parse
  // (result untouched) or does not evaluate.
  virtual bool evaluateExpression(const char* text, YString& result);
  // Same class and the same file (full paths are canonical).
  virtual bool isSameStream(const jifstream& other) const;
  // Parses the brace expressions of a line read from the stream in the
  // stream's circuit, so that the names they refer to become known there.
  void noteExpressions(const YString& text);
  // Puts the name of every variable of the stream's circuit, and of every
  // name its expressions referred to without a definition, at the front of
  // the list.
  void collectVariables(std::list<YString>& names) const;

  const YString& fileName() const { return fileName_; }
  const YString& fullPath() const { return fullPath_; }

private:
  Circuit* evalCircuit();

  Circuit* evalCircuit_ = nullptr; // made on first use
  YString fileName_;
  YString fullPath_;
};

class SymLibStream : public jifstream {
public:
  SymLibStream(const YString& path, std::int64_t startOffset, std::int64_t endOffset, std::int32_t lineOffset,
               const YString& requestedName, int language);
  SymLibStream(const SymbolLoc& location, const YString& requestedName, int language);

  // Lines up to the end offset; the first .model or .subckt line takes the
  // requested name; line numbers count from the line offset.
  bool gets(YString& text, int& lineNumber) override;

private:
  std::int64_t endOffset_;
  std::int64_t startOffset_;
  YString requestedName_;
  bool nameApplied_;
  std::int32_t lineOffset_;
};

class SectionStream : public SymLibStream {
public:
  SectionStream(const SymbolLoc& location, int language, const YString& sectionName);
  // Same class, file and section name (the name case-blind).
  bool isSameStream(const jifstream& other) const override;

private:
  YString sectionName_;
};
