// Lines that define or use subcircuits and models, and the read-time side of
// .param, .func and .global: the definition tables of the deck's scopes.
#include <algorithm>
#include <atomic>
#include <string>

#include "reader/analysis/FuncDefinition.h"
#include "reader/deck/Deck.h"
#include "reader/deck/DeviceLineSplit.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/entry/ParamsSection.h"
#include "devicetypes/DeviceLetterTable.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/Tokenizer.h"
#include "platform/support/UserOptions.h"

namespace {

// Names .subckt lines that have none; atomic, as run threads read at once.
std::atomic<int> dummySubcktCount{0};

// The text after the line's first word (its keyword).
YString textAfterKeyword(const NetlistLine& line) {
  // The result begins with the delimiter after the keyword, so ".param a=1" gives " a=1". A line
  // holding the keyword alone gives an empty string.
  const std::string& t = line.text.str();
  const std::size_t start = t.find_first_not_of(kNetlistDelimiters);
  const std::size_t end = start == std::string::npos ? std::string::npos : t.find_first_of(kNetlistDelimiters, start);
  return end == std::string::npos ? YString() : YString(t.substr(end));
}

// Inside a subcircuit the name and its flag go to the definition's local names; at the top level
// only the name is kept, in the deck-wide set.
void noteLocalName(const NamedFlag& name, DeckScope& scope, NameSet& functionNames) {
  if (!scope.definition.isNull())
    scope.definition.get()->localNames.push_front(name);
  else
    functionNames.insert(name.name.str());
}

// "<group>name" splits into the prefix "<group>" and the name.
void splitGroupPrefix(const YString& token, YString& prefix, YString& name) {
  // "<g>amp" gives "<g>" and "amp". A token without a closing '>' or with nothing after it, such
  // as "<g>", stays whole as the name with an empty prefix.
  const std::string& t = token.str();
  const std::size_t close = t.find('>');
  if (t.empty() || t[0] != '<' || close == std::string::npos || close + 1 >= t.size()) {
    prefix = YString();
    name = token;
    return;
  }
  prefix = YString(t.substr(0, close + 1));
  name = YString(t.substr(close + 1));
}

} // namespace

// Starts a subcircuit body: finds or creates the definition in the current scope, parses its
// header into it, then makes a new scope current. The definition must be marked defined, because
// DeckScope::getLines gives its line list only then; the new scope has no list of its own.
void Deck::openDefinition(NetlistLine& line) {
  insertParamsKeyword(line.text);
  const std::vector<YString> tokens = sp_SplitTokens(line.text.c_str(), kNetlistDelimiters);
  YString name = tokenAt(tokens, 1);
  if (name.isEmpty()) {
    // The incremented value is copied at once, since another thread may change the counter before
    // the name is built. The unnamed subcircuit still opens a scope, so its body does not fall
    // into the enclosing one.
    const int count = ++dummySubcktCount;
    line.addError("Missing sub-circuit name");
    name = YString("$$dummy" + std::to_string(count));
  }
  SubcktDefRef definition = SubcktDefRef::create(name, YString());
  auto found = currentScope->subcktRefs.find(definition);
  // An entry that exists but is not defined was made by an earlier call, and the else branch fills
  // it in. A new or already defined name gets a fresh entry; for a duplicate the option only
  // decides whether an error is reported.
  if (found == currentScope->subcktRefs.end() || found->isDefined()) {
    if (found != currentScope->subcktRefs.end() && !sp_GetBoolOption("AllowDupSubckts"))
      line.addError("Sub-circuit '%s' has already been defined", found->getName());
    entry.parseSubcktHeader(definition, deviceDatabase, line);
    currentScope->subcktRefs.push_front(definition);
  } else {
    definition = *found;
    entry.parseSubcktHeader(definition, deviceDatabase, line);
  }
  definition.setDefined();
  line.subckt = definition;
  // The enclosing scope must be saved before currentScope is replaced, as nothing else here keeps
  // hold of it.
  scopeStack.push_back(currentScope);
  currentScope = new DeckScope(nullptr);
  currentScope->definition = definition;
}

void readSubcktControl(Deck& deck, NetlistLine& line, Source*, bool&) { deck.openDefinition(line); }

void readBlockControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  deck.openDefinition(line);
  // openDefinition sets line.subckt, even for a line without a name, so it has to run first.
  line.subckt.get()->expansionFlag = true;
}

void readSubcktCallLine(Deck& deck, NetlistLine& line, Source*, bool& needsPreprocessing) {
  insertParamsKeyword(line.text);
  std::string text = line.text.str();
  std::size_t cursor = 0;
  std::vector<YString> tokens;
  // Only the device name is read as a plain token; the rest are group-aware. The limit is SIZE_MAX
  // - 1 because the splitter computes bracketLast - plainLast + 1, which would wrap to 0 for
  // SIZE_MAX.
  splitDeviceLine(text, cursor, tokens, 0, SIZE_MAX - 1);
  line.text = YString(std::move(text));
  const std::size_t position = findParamsSection(tokens).position;
  // Token 0 is the device name, so position 0 leaves no token for the subcircuit name.
  if (position == 0) {
    line.addError("No sub-circuit name specified");
    return;
  }
  const YString& after = tokenAt(tokens, position + 1);
  const bool varsLater = std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(position + 1), tokens.end(),
                                     [](const YString& t) { return t.equalsNoCase("vars:"); });
  // With "vars:" straight after the name, or somewhere after a "pinnames:" there, the line is
  // handed on for preprocessing and no reference is recorded yet.
  if (after.equalsNoCase("vars:") || (after.equalsNoCase("pinnames:") && varsLater)) {
    needsPreprocessing = true;
    return;
  }
  deck.addSubcktReference(line, tokens[position]);
}

void Deck::addSubcktReference(NetlistLine& line, const YString& token) {
  YString prefix;
  YString name;
  splitGroupPrefix(token, prefix, name);
  // A quoted or braced name is an expression rather than a plain name, so the line gets no
  // reference here.
  if (name.isEmpty() || name[0] == '"' || name[0] == '\'' || name[0] == '{')
    return;
  SubcktDefRef reference = SubcktDefRef::create(name, line.fileName);
  reference.setPrefix(prefix);
  // The entry found may be a definition or the placeholder of an earlier call. When there is none,
  // this reference becomes the placeholder that openDefinition fills in if the definition comes
  // later in the same scope.
  auto found = currentScope->subcktRefs.find(reference);
  if (found != currentScope->subcktRefs.end()) {
    line.subckt = *found;
    return;
  }
  line.subckt = reference;
  currentScope->subcktRefs.push_front(reference);
}

void readModelControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const char* cursor = line.text.c_str();
  sp_GetToken(cursor, kNetlistDelimiters);
  const YString modelWord = sp_GetToken(cursor, kNetlistDelimiters);
  YString typeWord = sp_GetToken(cursor, kNetlistDelimiters);
  YString baseName;
  // The base may stand apart or joined: "ako: qn NPN" and "ako:qn NPN" both give base "qn" and
  // type "NPN".
  if (typeWord.equalsNoCase("ako:")) {
    baseName = sp_GetToken(cursor, kNetlistDelimiters);
    typeWord = sp_GetToken(cursor, kNetlistDelimiters);
  } else if (typeWord.length() > 4 && sp_EqualNoCase(typeWord.view().substr(0, 4), "ako:")) {
    baseName = YString(typeWord.str().substr(4));
    typeWord = sp_GetToken(cursor, kNetlistDelimiters);
  }
  // The cursor is now past the type word, so this text is the type and the parameters, without the
  // name or the "ako:" part.
  const YString modelText(typeWord.str() + " " + std::string(cursor));
  const std::string& word = modelWord.str();
  const std::size_t dot = word.find('.');
  const YString name(word.substr(0, dot));
  // The dialect is the part between the first and second dots: "nch.ab.x" has dots at 3 and 6, so
  // 6 - 3 - 1 = 2 characters give "ab". Without a second dot the count is huge and substr takes
  // the rest.
  const YString dialect = dot == std::string::npos ? YString() : YString(word.substr(dot + 1, word.find('.', dot + 1) - dot - 1));
  if (name.isEmpty() || typeWord.isEmpty()) {
    line.addError("Incomplete model definition: missing model name or type");
    return;
  }
  std::int32_t kind = 0;
  bool anyKind = false;
  // An inheriting model has no type of its own yet, so it skips the type lookup and the name
  // checks, and is entered with kind 0 and the any-kind flag.
  if (typeWord.equalsNoCase("$inherit") && !baseName.isEmpty()) {
    anyKind = true;
  } else {
    const ModelTypeKind type = deck.entry.lookupModelTypeKind(deck.modelMap.get(), deck.deviceDatabase, typeWord);
    if (!type.found) {
      line.addError("Unknown model type '%s'", typeWord);
      return;
    }
    kind = type.lineKind;
    anyKind = type.anyKind;
    const DeviceLetterRow* row = findDeviceLetterRow(kind);
    // A name starting with a digit is accepted only where a model is required and the terminal
    // count is fixed; elsewhere such a word could be read as a value.
    const bool digitsAllowed = row && row->requiresModel && row->minTerminals == row->maxTerminals;
    if (startsLikeNumber(name) && !digitsAllowed)
      line.addError("Cannot use model name starting with a digit for this type of device");
    else if (name == "0")
      line.addError("Cannot use '0' as a model name");
  }
  const ModelDefRef definition = ModelDefRef::create(name, baseName, kind, anyKind, YString());
  // The entry found may be a mere reference from a device line or a base name, which has no
  // variant yet. Names differing only after the dot share one entry, so "nch.a" and "nch.b" become
  // two variants of "nch".
  ModelDefRef stored = findModel(deck.currentScope->models, definition);
  if (stored.isNull()) {
    deck.entry.addModelVariant(definition, deck.deviceDatabase, deck.modelMap.get(), modelText, line.fileName, dialect);
    deck.currentScope->models.add(definition, definition);
    stored = definition;
  } else if (stored.hasVariant(dialect)) {
    line.addError("Model '%s' has already been defined", name);
    return;
  } else {
    deck.entry.addModelVariant(stored, deck.deviceDatabase, deck.modelMap.get(), modelText, line.fileName, dialect);
    // The flag is only raised here: a later variant of a definite kind does not clear it.
    if (anyKind)
      stored.setAnyKind(true);
    stored.setBaseName(baseName);
  }
  // Enters the base as a placeholder if it is not in the table yet, so that its own .model line
  // can fill it in later.
  if (!baseName.isEmpty())
    findOrInsertModel(deck.currentScope->models, ModelDefRef::create(baseName, YString(), kind, anyKind, YString()));
  const std::int32_t level = stored.getLevel();
  if (level < 0)
    return;
  // The count includes the stored model itself, so 1 is normal and 2 means another entry has the
  // same name and level, for example under a different line kind.
  int sameLevel = 0;
  deck.currentScope->models.forEach([&](const ModelDefRef& model, const ModelDefRef&) {
    if (model.getName().equalsNoCase(name.view()) && model.getLevel() == level)
      ++sameLevel;
  });
  if (sameLevel >= 2)
    line.addError("Model '%s' has already been defined", name);
}

void readGlobalControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const std::vector<YString> words = sp_SplitTokens(textAfterKeyword(line).c_str(), kNetlistDelimiters);
  // Global nodes go to one set for the whole deck, even when the line stands inside a subcircuit.
  for (const YString& word : words)
    deck.globalNodes.insert(word.str());
}

void readParamControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  const YString text = textAfterKeyword(line);
  if (deck.importingParams)
    line.markLibraryParam();
  // Inside a subcircuit the names are collected into its definition, and the deck-wide sets below
  // stay untouched.
  if (!deck.currentScope->definition.isNull()) {
    deck.entry.collectSubcktParamNames(deck.currentScope->definition, deck.deviceDatabase, text,
                                       line.isHspiceDialect());
    return;
  }
  std::list<YString> names;
  std::list<NamedFlag> functions;
  deck.entry.collectParamNames(deck.deviceDatabase, text, names, functions, line.isHspiceDialect());
  for (const YString& name : names)
    deck.paramNames.insert(name.str());
  // The scope has no definition at this point, so noteLocalName adds these to the deck's function
  // names.
  for (const NamedFlag& function : functions)
    noteLocalName(function, *deck.currentScope, deck.functionNames);
}

void readFuncControl(Deck& deck, NetlistLine& line, Source*, bool&) {
  YString name, arguments, body;
  bool hasArguments = false;
  // A malformed definition records no name and adds no error here.
  if (parseFuncDefinition(textAfterKeyword(line), name, arguments, body, hasArguments) != funcDefinitionGood)
    return;
  // The flag is true for a function without arguments.
  noteLocalName(NamedFlag{name, arguments.isEmpty()}, *deck.currentScope, deck.functionNames);
}
