// Netlist, definition and section streams.
#include "reader/source/LibraryStreams.h"

#include <cstdio>
#include <string>
#include <typeinfo>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParseTreeOptions.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "reader/circ/FrontEndVariables.h"

namespace {

// Line ends end words too, for the raw text of a line.
constexpr const char* kWordEnd = " =(),\t\r\n";

// The text with its second word replaced by `name` when its first word is
// ".model" or ".subckt" and its second word is another name; else unchanged.
bool renameDefinition(const std::string& text, const YString& name, std::string& renamed) {
  // Works for the joined text as well as the raw text of a line, whose leading separators are kept
  // in front of the first word.
  const std::size_t firstStart = text.find_first_not_of(kWordEnd);
  if (firstStart == std::string::npos)
    return false;
  const std::size_t firstEnd = text.find_first_of(kWordEnd, firstStart);
  const std::string first = text.substr(firstStart, firstEnd - firstStart);
  if (!sp_EqualNoCase(first, ".model") && !sp_EqualNoCase(first, ".subckt"))
    return false;
  const std::size_t nameStart = firstEnd == std::string::npos ? std::string::npos : text.find_first_not_of(kWordEnd, firstEnd);
  std::size_t nameEnd = nameStart == std::string::npos ? std::string::npos : text.find_first_of(kWordEnd, nameStart);
  const std::string current = nameStart == std::string::npos ? std::string() : text.substr(nameStart, nameEnd - nameStart);
  // Returns true with `renamed` left empty: the definition was found, but there is nothing to
  // replace.
  if (sp_EqualNoCase(current, name.view()))
    return true;
  const std::string rest = nameEnd == std::string::npos ? std::string() : text.substr(nameEnd);
  // The separators before the old name shrink to one blank and everything after it is kept:
  // ".model OLD nmos(vto=1)" with NEW gives ".model NEW nmos(vto=1)".
  renamed = text.substr(0, firstEnd) + " " + name.str() + rest;
  return true;
}

} // namespace

jifstream::jifstream(const YString& path, int language, const char* what)
    : SpiceStream(path.c_str(), language, what), fileName_(path), fullPath_(sp_GetFullPath(path)) {}

// The stream owns the circuit that evalCircuit makes on demand.
jifstream::~jifstream() {
  if (evalCircuit_)
    CKTdeleteCircuit(evalCircuit_);
}

// Creates the circuit at first use, so streams without expressions never pay for one. The result
// is null when creation fails, and callers have to check it.
Circuit* jifstream::evalCircuit() {
  if (!evalCircuit_ && CKTcreateCircuit(&evalCircuit_, CKTdeviceDatabase(nullptr), YString(), nullptr, 1) == OK)
    defineFrontEndVariables(evalCircuit_);
  return evalCircuit_;
}

// `result` stays untouched when there is no circuit or the text does not parse. When it parses but
// cannot be evaluated, `result` becomes "0" and the return value is false.
bool jifstream::evaluateExpression(const char* text, YString& result) {
  Circuit* circuit = evalCircuit();
  if (!circuit)
    return false;
  INPparseTree* tree = nullptr;
  ExprMessageList messages;
  INPparseTree::create(circuit, text, &tree, messages, ParseTreeOptions(0, YString(), language()));
  if (!tree)
    return false;
  double value = 0;
  const bool evaluated = tree->evaluateValue(circuit, &value, nullptr) == 0;
  delete tree;
  char formatted[40];
  std::snprintf(formatted, sizeof formatted, "%.15g", evaluated ? value : 0.0);
  result = YString(formatted);
  return evaluated;
}

// The exact types must match too, so a section stream and a plain library stream on one file count
// as different.
bool jifstream::isSameStream(const jifstream& other) const {
  return typeid(*this) == typeid(other) && fullPath_ == other.fullPath_;
}

// Parses each outermost brace group against the stream's circuit and drops the tree at once. The
// names are read later from that same circuit by collectVariables.
void jifstream::noteExpressions(const YString& text) {
  const std::string& t = text.str();
  for (std::size_t open = t.find('{'); open != std::string::npos; open = t.find('{', open)) {
    int depth = 0;
    std::size_t close = open;
    for (; close < t.size(); ++close) {
      // Counting depth finds the matching brace: "{a+{b}}" is one expression, "a+{b}". A group
      // that is never closed ends the scan.
      depth += t[close] == '{' ? 1 : t[close] == '}' ? -1 : 0;
      if (depth == 0)
        break;
    }
    if (close >= t.size())
      return;
    Circuit* circuit = evalCircuit();
    if (!circuit)
      return;
    INPparseTree* tree = nullptr;
    ExprMessageList messages;
    INPparseTree::create(circuit, t.substr(open + 1, close - open - 1).c_str(), &tree, messages,
                         ParseTreeOptions(0, YString(), language()));
    delete tree;
    // Continues after the whole group, so inner braces are not parsed a second time.
    open = close + 1;
  }
}

// Creates no circuit of its own: if none was needed so far, nothing is added. Names go to the
// front of the list, in reverse of the order found.
void jifstream::collectVariables(std::list<YString>& names) const {
  if (!evalCircuit_)
    return;
  std::vector<YString> found;
  CKTlistParamNames(evalCircuit_, &found);
  CKTlistUnresolvedParams(evalCircuit_, &found);
  for (const YString& name : found)
    names.push_front(name);
}

// Limits reading to one stretch of the file. An empty requested name marks the renaming as done
// from the start.
SymLibStream::SymLibStream(const YString& path, std::int64_t startOffset, std::int64_t endOffset,
                           std::int32_t lineOffset, const YString& requestedName, int language)
    : jifstream(path, language, "library file"), endOffset_(endOffset), startOffset_(startOffset), requestedName_(requestedName),
      nameApplied_(requestedName.isEmpty()), lineOffset_(lineOffset) {
  seek(static_cast<long>(startOffset));
}

SymLibStream::SymLibStream(const SymbolLoc& location, const YString& requestedName, int language)
    : SymLibStream(location.path, location.startOffset, location.endOffset, location.lineNumber, requestedName,
                   language) {}

bool SymLibStream::gets(YString& text, int& lineNumber) {
  // Tested before the read, so a line that begins ahead of the end offset is still returned whole.
  if (getCharCount() + startOffset_ >= endOffset_)
    return false;
  if (!SpiceStream::gets(text, lineNumber))
    return false;
  // Only the first .model or .subckt line is renamed; definitions nested further down keep their
  // names.
  if (!nameApplied_) {
    std::string renamed;
    if (renameDefinition(text.str(), requestedName_, renamed)) {
      if (!renamed.empty())
        text = YString(renamed);
      // The raw text is renamed on its own because its spacing and line ends can differ from the
      // processed text.
      std::string renamedRaw;
      if (renameDefinition(rawText().str(), requestedName_, renamedRaw) && !renamedRaw.empty())
        copyBuffer(YString(renamedRaw));
      nameApplied_ = true;
    }
  }
  lineNumber += lineOffset_;
  return true;
}

// Passes an empty requested name, so definitions inside a section keep theirs.
SectionStream::SectionStream(const SymbolLoc& location, int language, const YString& sectionName)
    : SymLibStream(location, YString(), language), sectionName_(sectionName) {}

// Adds the section name, case ignored, to the comparison: two sections of one file are different
// streams.
bool SectionStream::isSameStream(const jifstream& other) const {
  const auto* section = dynamic_cast<const SectionStream*>(&other);
  return typeid(*this) == typeid(other) && section && fullPath() == section->fullPath() &&
         sectionName_.equalsNoCase(section->sectionName_.view());
}
