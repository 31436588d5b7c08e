// Recording stand-ins for circuit entry.
#include "reader/tests/support/RecordingEntry.h"

#include <cstring>
#include <string>

#include "kernel/Circuit.h"
#include "kernel/OptionDefinition.h"
#include "reader/analysis/AnalysisForms.h"
#include "reader/entry/OptionScanner.h"
#include "reader/line/NetlistLine.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

namespace {

// Stands in for circuit entry in tests by turning calls into text records that a test can compare
// with an expected list. The entry owns the log, and the descriptions and contexts it makes append
// to that same log by reference, so records from all three interleave in call order and the entry
// must outlive what it makes. A context passes names through unchanged until it has a path, which
// expandCall gives it from a call line. After that, enterInstance asks the context for node names,
// so nested calls show up as dotted paths in the device records.
constexpr const char* kDelimiters = " =(),\t";

// An expression takes precedence over the number, so a definition holding both shows its
// expression. Numbers appear in the form std::to_string gives them, not as the netlist wrote them.
std::string joined(const std::list<ParamDefinition>& definitions) {
  std::string all;
  for (const ParamDefinition& d : definitions)
    all += (all.empty() ? "" : ",") + d.name.str() + "=" + (d.expression.isEmpty() ? std::to_string(d.value) : d.expression.str());
  return all;
}

// Tests for a leading number, not for a whole one: the conversion moves the end pointer past what
// it could read, so "1k" counts and so does "10abc".
bool isNumber(const YString& word) {
  const char* end = nullptr;
  sp_ConvertEngToReal(word.c_str(), &end);
  return end != word.c_str();
}

} // namespace

// Fills the context from one call line. "X1 a b amp params: w=2" at top level gives path "X1",
// nodes a and b, and parameter w with value 2, because '=' is a delimiter and splits the pair. The
// node and parameter lists are appended to and not cleared, so a context serves one expansion. An
// empty line or a node count that differs from the pin count gives false.
bool RecordingContext::expandCall(const SubcktDefRef& definition, NetlistLine& callLine, SubcktContext* parent,
                                  Circ&, std::list<ParamDefinition>& parameters) {
  const std::vector<YString> words = sp_SplitTokens(callLine.text.c_str(), kDelimiters, "{}''\"\"");
  if (words.empty())
    return false;
  definition_ = definition.getName();
  const YString parentPath = parent ? parent->instancePath() : YString();
  // A parent without a path counts as top level. Under parent "X1", the call "X2" gets the path
  // "X1.X2".
  path_ = parentPath.isEmpty() ? words[0] : YString(parentPath.str() + "." + words[0].str());
  pins_ = definition.get()->pinNames;
  bool inParams = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].equalsNoCase("params:")) {
      inParams = true;
    } else if (inParams && i + 1 < words.size()) {
      // The value is read as a number at once, so no expression text is kept. A last name with
      // nothing after it fails the bounds test above and is passed over.
      ParamDefinition p;
      p.name = words[i];
      p.value = sp_ConvertEngToReal(words[i + 1].c_str());
      parameters.push_back(p);
      paramNames_.push_back(words[i]);
      // Steps over the value; the loop's own increment then reaches the next name.
      ++i;
    } else if (!inParams) {
      // Call nodes are names in the caller's scope, so the parent maps them, which carries a node
      // through several levels of nesting. The definition's name passes through here too, as the
      // last word before the parameters.
      nodes_.push_back(parent ? parent->mapNodeName(words[i], false) : words[i]);
    }
  }
  // A line with just the instance name collects nothing, and pop_back on an empty vector is
  // undefined.
  if (!nodes_.empty())
    nodes_.pop_back(); // the subcircuit name
  // mapNodeName pairs pins and nodes by index, so the counts have to agree.
  if (nodes_.size() != pins_.size()) {
    callLine.addError("Wrong number of nodes");
    return false;
  }
  // Reached on success alone: a refused call leaves an error on its line but no "expand:" record
  // and no stored call line.
  callLine_ = callLine.text;
  log_.push_back("expand:" + path_.str() + ":" + definition_.str());
  return true;
}

// The tests run in order: no path, ground "0" and global names come back unchanged, then pins
// become the caller's nodes, and the rest get the path in front. With path "X1" and pin "in" tied
// to node "a", "IN" gives "a" and "mid" gives "X1.mid". A global name wins over a pin of the same
// name.
YString RecordingContext::mapNodeName(const YString& name, bool) {
  if (path_.isEmpty() || name == "0" || (globals_ && globals_->contains(name.str())))
    return name;
  // Both bounds matter, since a failed expansion can leave the two lists with different lengths.
  for (std::size_t i = 0; i < pins_.size() && i < nodes_.size(); ++i)
    if (pins_[i].equalsNoCase(name.view()))
      return nodes_[i];
  return YString(path_.str() + "." + name.str());
}

// Qualifies just the parameters that the call line passed. The match ignores case but the result
// keeps the spelling asked for: with path "X1" and a call giving W, "w" becomes "X1.w".
YString RecordingContext::qualifyParamName(const YString& name) {
  for (const YString& p : paramNames_)
    if (p.equalsNoCase(name.view()))
      return YString(path_.str() + "." + name.str());
  return name;
}

// The circuit is made first because the constructor takes its pointer; the ownership mark is set
// afterwards so that the destructor deletes it.
std::unique_ptr<RecordingCirc> RecordingCirc::withOwnCircuit(CallLog& log) {
  Circuit* circuit = nullptr;
  CKTcreateCircuit(&circuit, nullptr, "recording", nullptr, 1);
  auto circ = std::make_unique<RecordingCirc>(log, circuit);
  circ->ownsCircuit_ = true;
  return circ;
}

RecordingCirc::~RecordingCirc() {
  // A circuit handed to the constructor from outside stays with whoever made it.
  if (ownsCircuit_)
    CKTdeleteCircuit(circuit_);
}

// A message repeated exactly is neither stored nor logged again, so a test sees one "error:"
// record however often it is raised.
void RecordingCirc::addErrorText(const YString& message) {
  for (const std::string& e : errors)
    if (e == message.str())
      return;
  errors.push_back(message.str());
  log_.push_back("error:" + message.str());
}

bool RecordingCirc::getBoolOption(const char* name) {
  for (const std::string& option : boolOptions)
    if (sp_EqualNoCase(option, name))
      return true;
  return false;
}

// The first entry whose name matches, ignoring case, wins. The caller's value is left as it was
// when none does.
bool RecordingCirc::getStringOption(const char* name, YString& value) {
  for (const auto& [option, text] : stringOptions)
    if (sp_EqualNoCase(option, name)) {
      value = YString(text);
      return true;
    }
  return false;
}

// The names list receives the text of the whole line, not the separate option names, and may be
// null.
void RecordingCirc::enterOptionsLine(NetlistLine& line, bool force, std::list<YString>* names) {
  log_.push_back(std::string(force ? "optforce:" : "options:") + line.text.str());
  if (names)
    names->push_back(line.text);
}

// Builds the expanded line word by word. In a context with path "X1" whose pin "in" is node "a",
// "R1 in out 1k" becomes "X1.R1 a X1.out 1k". Delimiters are not put back; the words are joined
// with single blanks.
void RecordingCirc::enterInstance(NetlistLine& line, SubcktContext& context, ModelMapTable*, bool codeModel,
                                  YString& expandedText, YString& secondText) {
  const std::vector<YString> words = sp_SplitTokens(line.text.c_str(), kDelimiters, "{}''\"\"");
  std::string expanded;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The first word is the instance name and takes the path directly. Later words are mapped as
    // nodes unless they begin with a number, so a model name is mapped as well, while a node
    // called "2" stays as written.
    const YString word = i == 0 && !context.instancePath().isEmpty()
                             ? YString(context.instancePath().str() + "." + words[i].str())
                             : (i > 0 && !isNumber(words[i]) ? context.mapNodeName(words[i], false) : words[i]);
    expanded += (i ? " " : "") + word.str();
  }
  expandedText = YString(expanded);
  secondText = YString();
  log_.push_back(std::string(codeModel ? "codemodel:" : "device:") + expanded);
}

bool RecordingCirc::readAnalysisParams(JOB*, const char*& cursor, YString& error, NetlistLine&,
                                       const AnalysisModeRow& row, int* count) {
  std::string names;
  // The names end at the row's count or at the first null entry, whichever comes first.
  for (int i = 0; i < row.count && row.names[static_cast<std::size_t>(i)]; ++i)
    names += (i ? "," : "") + std::string(row.names[static_cast<std::size_t>(i)]);
  log_.push_back("row:" + names);
  int words = 0;
  for (;;) {
    const char* before = cursor;
    const YString word = sp_GetToken(cursor, kDelimiters);
    if (word.isEmpty())
      break;
    if (word.equalsNoCase("SWEEP") || word.equalsNoCase("bad")) {
      // Puts the cursor back in front of the refused word so that the caller can read it again.
      // This way out leaves the caller's count unwritten.
      cursor = before;
      error = YString("'" + word.str() + "' unexpected");
      return false;
    }
    ++words;
  }
  if (count)
    *count = words;
  return true;
}

// Reads the text as name and value pairs. The delimiters leave out parentheses and commas, so a
// name such as f(x) stays one word.
void RecordingCirc::parseParamDefinitionText(const YString& text, NetlistLine& line, std::list<ParamDefinition>& out,
                                             const ParamScanFlags&) {
  const std::vector<YString> words = sp_SplitTokens(text.c_str(), " =\t", "{}''\"\"");
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    ParamDefinition p;
    p.name = words[i];
    // A value that begins with a number is stored as that number; anything else is kept as
    // expression text.
    if (isNumber(words[i + 1]))
      p.value = sp_ConvertEngToReal(words[i + 1].c_str());
    else
      p.expression = words[i + 1];
    // Adding at the front reverses the order: "a=1 b=2" leaves b ahead of a.
    out.push_front(p);
  }
  // An odd word count means the last name has no value. The complete pairs before it are already
  // in the list.
  if (words.size() % 2)
    line.addError("Missing parameter value");
}

// The definitions stay as they are; the record shows what was passed in and under which dialect.
void RecordingCirc::substituteParamDefinitions(std::list<ParamDefinition>& definitions, SubcktContext&,
                                               const std::list<YString>&, int dialect) {
  log_.push_back("substitute:" + joined(definitions) + ":" + std::to_string(dialect));
}

// The context's path follows '@', so a definition at top level ends with a bare '@'.
void RecordingCirc::enterParamDefinitions(std::list<ParamDefinition>& definitions, NetlistLine&, bool fromLibrary,
                                          SubcktContext& context) {
  log_.push_back(std::string(fromLibrary ? "libparam:" : "param:") + joined(definitions) + "@" +
                 context.instancePath().str());
}

// Marks the text with the path instead of logging: "w" inside "X1" comes back as "X1:w", which
// shows the context used once the result turns up in another record.
YString RecordingCirc::substituteSubcktExpression(const YString& expression, SubcktContext& context,
                                                  const std::list<YString>&, int) {
  return context.instancePath().isEmpty() ? expression : YString(context.instancePath().str() + ":" + expression.str());
}

// The prefix makes the flag visible in the text that the caller goes on to use.
YString RecordingCirc::substituteProbeExpression(const YString& expression, SubcktContext&, bool, bool noExpand) {
  return YString((noExpand ? "noexpand:" : "") + expression.str());
}

YString RecordingCirc::mapExpressionNodes(const YString& expression, SubcktContext&, int) { return expression; }

void RecordingCirc::addKeep(const YString& pattern) { log_.push_back("keep:" + pattern.str()); }

void RecordingCirc::addPrint(const YString& expression, std::int32_t analysisId, const YString& display) {
  log_.push_back("print:" + std::to_string(analysisId) + " " + expression.str() + " " + display.str());
}

// Words v(a) and v(b) given as an expression inside X1 are logged as "graph:v(a) v(b):expr@X1".
void RecordingCirc::addGraph(const std::vector<YString>& words, NetlistLine&, bool isExpression,
                             const YString& instancePath, int) {
  std::string all;
  for (const YString& w : words)
    all += (all.empty() ? "" : " ") + w.str();
  log_.push_back("graph:" + all + (isExpression ? ":expr" : "") + "@" + instancePath.str());
}

void RecordingCirc::addMeritFunction(const YString& name, const YString& expression) {
  log_.push_back("merit:" + name.str() + " " + expression.str());
}

void RecordingCirc::addTraceRequests(const std::vector<YString>& words, NetlistLine&) {
  std::string all;
  for (const YString& w : words)
    all += (all.empty() ? "" : " ") + w.str();
  log_.push_back("trace:" + all);
}

// The parameter name is appended to a std::string and so must not be null.
void RecordingCirc::setNodeParams(const std::list<NodeParamValue>& values, const char* paramName) {
  std::string all;
  for (const NodeParamValue& v : values)
    all += (all.empty() ? "" : " ") + v.node.str() + "=" + v.value.str();
  log_.push_back(std::string("nodeparams:") + paramName + ":" + all);
}

void RecordingCirc::addLibraryInstance(const YString& instancePath) { log_.push_back("libinstance:" + instancePath.str()); }

std::unique_ptr<Circ> RecordingEntry::makeCirc(const YString& name, DeviceDatabaseInterface*, int sizeHint, int) {
  log.push_back("circ:" + name.str() + ":" + std::to_string(sizeHint));
  return RecordingCirc::withOwnCircuit(log);
}

// The caller owns the context; the list keeps a plain pointer, valid just as long as the caller
// keeps the context alive. The global node set is held by pointer too and must live as long.
std::unique_ptr<SubcktContext> RecordingEntry::makeSubcktContext(bool, bool, const NameSet* globalNodes) {
  auto context = std::make_unique<RecordingContext>(log, globalNodes);
  contexts.push_back(context.get());
  return context;
}

// Matching ignores case, and a type outside the table gives a default-constructed result.
ModelTypeKind RecordingEntry::lookupModelTypeKind(ModelMapTable*, DeviceDatabaseInterface*, const YString& typeName) {
  struct Row {
    const char* name;
    LineKind kind;
  };
  static const Row rows[] = {{"D", lkDeviceD},    {"NPN", lkDeviceQ}, {"PNP", lkDeviceQ},    {"NMOS", lkDeviceM},
                             {"PMOS", lkDeviceM}, {"R", lkDeviceR},   {"C", lkDeviceC},      {"SW", lkDeviceS},
                             {"U", lkDeviceU},    {"subckt", lkDeviceX}};
  for (const Row& row : rows)
    if (typeName.equalsNoCase(row.name))
      return ModelTypeKind{true, row.kind, false};
  return ModelTypeKind{};
}

// The two searches are case-sensitive and independent, so a text with both words asks for a report
// and fails. The message is set either way.
bool RecordingEntry::applyDeviceConfigLine(ModelMapTable*, DeviceDatabaseInterface*, const YString& text, bool& report,
                                           YString& message) {
  log.push_back("map:" + text.str());
  report = std::strstr(text.c_str(), "report") != nullptr;
  message = YString("config " + text.str());
  return std::strstr(text.c_str(), "bad") == nullptr;
}

namespace {
constexpr double kHighestLevel = 1e6;
} // namespace

// The first level given becomes the model's level, and later variants must agree with it: after
// "level=1", a variant with "level=3" returns false while one without a level is accepted.
bool RecordingEntry::addModelVariant(const ModelDefRef& model, DeviceDatabaseInterface*, ModelMapTable*,
                                     const YString& modelText, const YString&, const YString& bin) {
  ModelDef* def = model.get();
  // Stored before the level is checked, so a refused variant is still in the list, newest first.
  def->variants.emplace_front(modelText, bin);
  int level = -1;
  const std::vector<YString> words = sp_SplitTokens(modelText.c_str(), kDelimiters);
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].equalsNoCase("level")) {
      // A level beyond any model's (or not a number) counts as none given.
      const double value = sp_ConvertEngToReal(words[i + 1].c_str());
      // The range is tested before the cast because converting a double that does not fit an int
      // is undefined; NaN fails the test too. A level of 2.7 becomes 2. When the text names the
      // level twice, the last one counts.
      level = value >= 0 && value < kHighestLevel ? static_cast<int>(value) : -1;
    }
  log.push_back("variant:" + def->name.str() + ":" + bin.str() + ":" + modelText.str());
  if (level < 0)
    return true;
  if (def->level < 0)
    def->level = level;
  return def->level == level;
}

// A base named "mismatch", in any case, is how a test provokes the type message.
void RecordingEntry::applyInheritance(const ModelDefRef& model, DeviceDatabaseInterface*, const ModelDefRef& base,
                                      std::list<YString>& messages) {
  log.push_back("inherit:" + model.getName().str() + "<-" + base.getName().str());
  if (base.getName().equalsNoCase("mismatch"))
    messages.push_back("type mismatch");
}

// Skips the keyword and the name: ".SUBCKT amp in out params: g=1" gives pins in and out. Earlier
// pins are cleared, so reading a header again replaces them.
void RecordingEntry::parseSubcktHeader(const SubcktDefRef& definition, DeviceDatabaseInterface*, NetlistLine& line) {
  const std::vector<YString> words = sp_SplitTokens(line.text.c_str(), kDelimiters);
  definition.get()->pinNames.clear();
  for (std::size_t i = 2; i < words.size() && !words[i].equalsNoCase("params:"); ++i)
    definition.get()->pinNames.push_back(words[i]);
  log.push_back("header:" + definition.getName().str() + ":" + std::to_string(definition.get()->pinNames.size()));
}

// Takes the words at even positions as names and appends them to those already held.
void RecordingEntry::collectSubcktParamNames(const SubcktDefRef& definition, DeviceDatabaseInterface*,
                                             const YString& paramText, bool) {
  const std::vector<YString> words = sp_SplitTokens(paramText.c_str(), " =\t", "{}''\"\"");
  for (std::size_t i = 0; i < words.size(); i += 2)
    definition.get()->paramNames.push_back(words[i]);
}

// "f(x)=1 w=2" gives function f and name w, since the parenthesis is not a delimiter and stays in
// the word.
void RecordingEntry::collectParamNames(DeviceDatabaseInterface*, const YString& paramText, std::list<YString>& names,
                                       std::list<NamedFlag>& functions, bool) {
  const std::vector<YString> words = sp_SplitTokens(paramText.c_str(), " =\t", "{}''\"\"");
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const std::string& w = words[i].str();
    const std::size_t paren = w.find('(');
    if (paren == std::string::npos)
      names.push_back(words[i]);
    else
      functions.push_back(NamedFlag{YString(w.substr(0, paren)), true});
  }
}

// The keyword is word 0, so pairs start at word 1, and each one goes to the scanner as a real
// value.
void RecordingEntry::scanOptions(OptionScanner& scanner, NetlistLine& line, bool force) {
  log.push_back("scan:" + line.text.str());
  const std::vector<YString> words = sp_SplitTokens(line.text.c_str(), kDelimiters);
  for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
    OptionDefinition definition{};
    definition.keyword = words[i].c_str();
    IFparamValue value;
    value.setReal(sp_ConvertEngToReal(words[i + 1].c_str()));
    scanner.setOption(definition, value, force);
  }
  // With the keyword, complete pairs make an odd count; an even one means the last name has no
  // value. The size test keeps an empty line from reaching back().
  if (words.size() % 2 == 0 && words.size() > 1)
    line.addError("Missing value for '%s' in .OPTIONS control", words.back());
}
