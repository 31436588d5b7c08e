// One logical line of netlist text: its current text and origin, its kind,
// the order in which the entry pass takes it, its dialect, the messages
// reported against it and the model and subcircuit definitions it refers to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "reader/entry/ModelDefRef.h"
#include "reader/line/AnalysisCard.h"
#include "reader/line/LineMessages.h"
#include "reader/line/ModelRefList.h"
#include "reader/line/SourceText.h"
#include "devicetypes/LineKind.h"
#include "reader/line/SubcktDefRef.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/YString.h"

class Deck;
class Source;

// Dialect codes of a line.
enum LineDialect : std::int32_t {
  dialectNative = 0,
  dialectPSpice = 1,
  dialectHspice = 2,
  dialectChargeCapacitor = 3, // C a b Q=... rewritten to an arbitrary source
  dialectMixed = 4,           // of a scope whose lines differ
};

class NetlistLine : public AnalysisCard {
public:
  NetlistLine();
  explicit NetlistLine(const YString& lineText);
  explicit NetlistLine(const AnalysisCard& card);
  // Copies and moves keep the serial of the line they copy; moves do not
  // throw, so the sources' line vectors move their lines when they grow.
  NetlistLine(const NetlistLine&) = default;
  NetlistLine& operator=(const NetlistLine&) = default;
  NetlistLine(NetlistLine&&) noexcept = default;
  NetlistLine& operator=(NetlistLine&&) noexcept = default;

  // Sets the text (and, when the text was empty, the source text) and the
  // kind; a device-name separator may shorten the text. Returns the kind.
  LineKind setText(const YString& newText, const YString& newSourceText, const char* separator);
  void appendText(const YString& more) { text += more.view(); }
  void setTerminalCounts(std::int32_t minimum, std::int32_t maximum) {
    minTerminals = minimum;
    maxTerminals = maximum;
  }
  // Token 0 followed by every further token, each after one blank; with
  // `dropColonWords` a token ending in ':' is left out.
  void setTextFromTokens(const std::vector<YString>& tokens, bool dropColonWords);
  // A .param line read while library files are imported.
  void markLibraryParam();

  void setDialect(std::int32_t code);
  void fixDialect(std::int32_t code);
  std::int32_t getDialect() const { return dialect; }
  bool isHspiceDialect() const { return dialect == dialectHspice; }

  // "*** ERROR *** " and the formatted message, a line of its own after
  // earlier messages; the line then no longer has warnings only.
  template <class... A>
  void addError(const char* format, const A&... args) {
    static_assert(sizeof...(A) <= 4, "a netlist message takes at most four arguments");
    addMessage("*** ERROR *** ", PrintfBuf::printf(format, {PrintfArg(args)...}), false);
  }
  // "*** Warning *** " and the formatted message.
  template <class... A>
  void addWarning(const char* format, const A&... args) {
    static_assert(sizeof...(A) <= 4, "a netlist message takes at most four arguments");
    addMessage("*** Warning *** ", PrintfBuf::printf(format, {PrintfArg(args)...}), true);
  }
  // The messages of a line generated for this one, each as it stands there,
  // followed by `note` (which says what the generated line was); nothing when
  // this line holds them already.
  void addMessagesOf(const NetlistLine& generated, const std::string& note);
  bool hasMessages() const { return !messages.isEmpty(); }
  bool hasErrors() const { return !messages.isEmpty() && !warningsOnly; }

  // The listing form: "%s ;%s(%d)" with the position, else the text (with
  // "* " in front for an expanded include), then the messages. The third
  // flag lists a rewritten or continued line as its source text and leaves
  // empty lines out.
  void list(FILE* file, bool withPosition, bool skipEmpty) const;
  // "name.ext (line): " short text, then the messages; false (nothing
  // written) for a line without messages.
  bool writeErrorReport(FILE* file) const;
  // The first physical line of the source text, cut to whole words of less
  // than 75 characters, with " ..." where something was left out.
  YString shortText() const;
  // "name.ext,line".
  YString getSourcePosition() const;

  // The first model reference equal to a lookup made from the name and this
  // line's kind; `out` receives it when given.
  bool findModel(const YString& name, ModelDefRef* out) const;
  bool hasModelDefinition(const YString& name) const;
  void rebindSubckt(const SubcktDefRef& ref);

  // Rewriting of dialect forms into native lines (controlled sources, VCR,
  // tables, expression sources, .temp); each reports on the line.
  bool convertCurrentPoly(const std::vector<YString>& tokens);
  bool convertVoltagePoly(const std::vector<YString>& tokens);
  bool convertTable();
  bool convertValue(const YString& keyword);
  bool convertVcr(const std::vector<YString>& tokens);
  bool convertVcrPoly(const std::vector<YString>& tokens);
  bool convertControlledGain(const std::vector<YString>& tokens);
  void convertTemp();
  // LAPLACE and FREQ sources: the supporting text goes to a generated
  // definition of the deck; `modelName` receives the model the line then
  // refers to (empty when none). False, with an error, when parts are missing.
  bool convertLaplace(Deck& deck, YString& modelName);
  bool convertFreq(Deck& deck, YString& modelName);

  LineKind kind = lkComment;
  std::int32_t entryPhase = 0;
  std::int32_t serial;
  std::int32_t minTerminals = -1;
  std::int32_t maxTerminals = -1;
  std::int32_t dialect = dialectNative;
  bool dialectFixed = false;
  bool listAsComment = false;
  bool fromOtherFile = false; // read from an included or library file, not the netlist run
  bool warningsOnly = false;  // of the messages; beside the other flags, so the line has no padding
  SourceText sourceText;
  LineMessages messages;
  ModelRefList modelRefs;
  SubcktDefRef subckt;

private:
  void addMessage(const char* prefix, const std::string& message, bool warning);
};

// The kind of a text: a comment, a dot keyword or a device letter.
LineKind classifyLine(const YString& text);
// The same; for a device line whose first word holds the separator's first
// character followed by more of the word, the text up to and including that
// character is cut off (R_R1 becomes R1).
LineKind classifyLineWithSeparator(YString& text, const char* separator);

// Entry order of lines by their entry phases and serials: higher entry phase
// first, then higher serial (creation order); -1, 0 or 1.
inline int compareEntryKeys(std::int32_t phaseA, std::int32_t serialA, std::int32_t phaseB, std::int32_t serialB) {
  if (phaseA != phaseB)
    return phaseA > phaseB ? -1 : 1;
  if (serialA != serialB)
    return serialA > serialB ? -1 : 1;
  return 0;
}

// The entry order of two lines.
int compareEntryOrder(const NetlistLine& a, const NetlistLine& b);

// A line with a copy of what its entry order compares; `<` is that order.
struct EntryOrderKey {
  explicit EntryOrderKey(NetlistLine* of) : entryPhase(of->entryPhase), serial(of->serial), line(of) {}
  bool operator<(const EntryOrderKey& other) const {
    return compareEntryKeys(entryPhase, serial, other.entryPhase, other.serial) < 0;
  }
  std::int32_t entryPhase;
  std::int32_t serial;
  NetlistLine* line;
};
