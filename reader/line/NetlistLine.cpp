// Netlist line records: construction, text and kind, dialect, messages and
// model references.
#include "reader/line/NetlistLine.h"

#include <atomic>
#include <cstring>
#include <string>

#include "devicetypes/DeviceLetterTable.h"
#include "reader/line/DotKeywordTable.h"
#include "platform/support/EchoText.h"

namespace {

// Creation numbers fall from 0; atomic, since several run threads read netlists.
std::atomic<std::int32_t> serialCounter{0};

// fetch_sub returns the value before the decrement, so serials run 0, -1, -2; since
// compareEntryKeys puts the higher serial first, lines of one phase are taken in creation order.
std::int32_t nextSerial() { return serialCounter.fetch_sub(1, std::memory_order_relaxed); }

constexpr const char* kWordEnd = " \t(),=";

bool endsWord(char c) { return c == '\0' || std::strchr(kWordEnd, c) != nullptr; }

} // namespace

NetlistLine::NetlistLine() : serial(nextSerial()) {}

NetlistLine::NetlistLine(const YString& lineText) : serial(nextSerial()) {
  text = lineText;
  sourceText = lineText;
  kind = classifyLine(lineText);
}

NetlistLine::NetlistLine(const AnalysisCard& card) : AnalysisCard(card), serial(nextSerial()) {
  sourceText = card.text;
  kind = classifyLine(card.text);
}

LineKind NetlistLine::setText(const YString& newText, const YString& newSourceText, const char* separator) {
  // Only the first text is recorded as the source, so later rewrites of a line leave its original
  // wording in place.
  if (text.isEmpty())
    sourceText = newSourceText;
  text = newText;
  // Classifies the member rather than newText, because a separator may cut the front off it;
  // sourceText keeps the uncut form.
  kind = classifyLineWithSeparator(text, separator);
  return kind;
}

// Kind and source text are left as they were. Token 0 is taken before the colon test, so it stays
// even when it ends in ':'.
void NetlistLine::setTextFromTokens(const std::vector<YString>& tokens, bool dropColonWords) {
  std::string joined;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const YString& token = tokens[i];
    if (i == 0) {
      joined = token.str();
      continue;
    }
    if (dropColonWords && !token.isEmpty() && token[token.length() - 1] == ':')
      continue;
    joined += ' ';
    joined += token.str();
  }
  text = YString(std::move(joined));
}

void NetlistLine::markLibraryParam() {
  if (kind == lkParam)
    kind = lkLibraryParam;
}

void NetlistLine::setDialect(std::int32_t code) {
  if (!dialectFixed)
    dialect = code;
}

// The first fixed code wins: later calls here and to setDialect change nothing.
void NetlistLine::fixDialect(std::int32_t code) {
  if (dialectFixed)
    return;
  dialect = code;
  dialectFixed = true;
}

void NetlistLine::addMessage(const char* prefix, const std::string& message, bool warning) {
  // The flag has to be settled before the append below, while an empty text still marks this as
  // the first message.
  if (messages.isEmpty())
    warningsOnly = warning;
  else if (!warning)
    warningsOnly = false;
  if (!messages.isEmpty())
    messages.append("\n");
  messages.append(prefix);
  messages.append(sp_EchoMessage(message));
}

void NetlistLine::addMessagesOf(const NetlistLine& generated, const std::string& note) {
  if (!generated.hasMessages())
    return;
  const std::string text = generated.messages.str() + "\n" + note;
  // The note is part of the compared text, so the same messages under a different note are added
  // again.
  if (messages.str().find(text) != std::string::npos)
    return;
  warningsOnly = generated.warningsOnly && (messages.isEmpty() || warningsOnly);
  if (!messages.isEmpty())
    messages.append("\n");
  messages.append(text);
}

bool NetlistLine::findModel(const YString& name, ModelDefRef* out) const {
  const ModelDefRef probe = ModelDefRef::create(name, YString(), kind, false, YString());
  for (const ModelDefRef& ref : modelRefs) {
    if (ref == probe) {
      if (out)
        *out = ref;
      return true;
    }
  }
  return false;
}

// Judges only the first matching reference: if that one is undefined the answer is false, even
// when a later match is defined.
bool NetlistLine::hasModelDefinition(const YString& name) const {
  ModelDefRef found;
  return findModel(name, &found) && found.isDefined();
}

void NetlistLine::rebindSubckt(const SubcktDefRef& ref) {
  // Equality also holds for two definitions whose names match without case, so the assignment can
  // switch the line to another definition of that name.
  if (subckt == ref)
    subckt = ref;
}

LineKind classifyLine(const YString& text) {
  YString copy = text;
  return classifyLineWithSeparator(copy, "");
}

LineKind classifyLineWithSeparator(YString& text, const char* separator) {
  const std::string& t = text.str();
  if (!t.empty() && t[0] == '*')
    return lkComment;
  if (!t.empty() && t[0] == '.') {
    std::size_t end = 0;
    // Needs no length check, since reading a std::string at its size gives '\0', which ends the
    // word: ".ic(a)" stops at 3 and looks up ".ic".
    while (!endsWord(t[end]))
      ++end;
    return lookupDotKeyword(std::string_view(t).substr(0, end));
  }
  // Taken before any cut, so with "_" the text "R_load_2 a b" becomes "load_2 a b" but keeps the
  // kind of R.
  const LineKind kind = lineKindFromLetter(t.empty() ? '\0' : t[0]);
  if (separator && *separator) {
    for (std::size_t i = 0; !endsWord(t[i]); ++i) {
      if (t[i] != separator[0])
        continue;
      // A separator that ends the word, as in "R_ a b", leaves the text whole.
      if (!endsWord(t[i + 1]))
        text = YString(t.substr(i + 1));
      break;
    }
  }
  return kind;
}

int compareEntryOrder(const NetlistLine& a, const NetlistLine& b) {
  return compareEntryKeys(a.entryPhase, a.serial, b.entryPhase, b.serial);
}
