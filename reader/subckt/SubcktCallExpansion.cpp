// Expansion of one subcircuit call: the node count check, the instance path
// with its bracket translation, the actual nodes of the pins, the call's
// parameters and multiplier, and the aliases of pins and pin currents.
#include <algorithm>
#include <string>
#include <vector>

#include "reader/circ/CircuitDescription.h"
#include "reader/entry/ParamsSection.h"
#include "reader/line/NetlistLine.h"
#include "reader/params/ParamDefinitionText.h"
#include "reader/subckt/ExpressionSubstitution.h"
#include "reader/subckt/SubcktCallContext.h"
#include "platform/support/Tokenizer.h"

namespace {

// Turns one call line into a ready context for the body of its definition. The line is split, its
// node count checked and the instance path formed; then the nodes are mapped through the parent,
// and the parameters and multiplier are worked out. The parent must be expanded first, since its
// path, pins, parameters and multiplier all feed into the child. Aliases for pins and pin currents
// come last, when the path and nodes are final. A false result can leave the context partly
// filled.
constexpr const char* kDelimiters = " =(),\t";

bool nameListed(const std::list<YString>& names, const YString& name) {
  for (const YString& n : names)
    if (n.equalsNoCase(name.view()))
      return true;
  return false;
}

// The pin names after "pinnames:", up to `count`, the end or a word ending in ':'.
std::vector<YString> readPinNames(const std::vector<YString>& tokens, std::size_t from, std::size_t count) {
  // The result has exactly count entries: pins without a given name are numbered from 1, so names
  // a and b with a count of 3 give a, b and 3.
  std::vector<YString> names;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (!tokens[i].equalsNoCase("pinnames:"))
      continue;
    for (std::size_t j = i + 1; j < tokens.size() && names.size() < count; ++j) {
      if (tokens[j].str().back() == ':')
        break;
      names.push_back(tokens[j]);
    }
    break;
  }
  for (std::size_t i = names.size(); i < count; ++i)
    names.emplace_back(std::to_string(i + 1));
  return names;
}

// The parameters after the first word ending in ':' that is not "pinnames:",
// in the order of the line.
std::list<ParamDefinition> readCallParameters(DeviceDatabaseInterface* devices, NetlistLine& line) {
  std::list<ParamDefinition> parameters;
  const char* cursor = line.text.c_str();
  // The tokenizer moves the cursor, so when the marker word is found the cursor already stands at
  // the first parameter.
  for (YString token = sp_GetToken(cursor, kDelimiters); !token.isEmpty(); token = sp_GetToken(cursor, kDelimiters)) {
    if (token.str().back() != ':' || token.equalsNoCase("pinnames:"))
      continue;
    parseParamDefinitions(devices, cursor, line, parameters, ParamScanFlags{});
    break;
  }
  // The reversal gives the text order that resolveInstanceParams relies on, where a parameter sees
  // only those before it.
  parameters.reverse();
  return parameters;
}

} // namespace

// Changes angle brackets in the path to square ones, so X<1> becomes X[1], and records which
// spelling led to each translated path. Two spellings that meet in one path would give different
// devices the same names, so such a clash aborts the entry.
bool SubcktCallContext::translateBrackets(CircuitDescription& circ) {
  const std::string written = path_.str();
  if (written.find_first_of("<>[]") == std::string::npos)
    return true;
  const bool angled = written.find_first_of("<>") != std::string::npos;
  std::string translated = written;
  bool illegal = false;
  if (angled) {
    illegal = std::count(written.begin(), written.end(), '<') != std::count(written.begin(), written.end(), '>');
    std::replace(translated.begin(), translated.end(), '<', '[');
    std::replace(translated.begin(), translated.end(), '>', ']');
  }
  // The translated path is stored even when the brackets do not match, so later steps continue
  // with a path free of angle brackets.
  path_ = YString(translated);
  if (illegal) {
    circ.addError("Subcircuit '%s' name is illegal. The '<' and '>' characters may only be used if they are "
                  "matched. That is, there must be the same number of '<' as there are '>'",
                  written);
    return true;
  }
  const auto known = circ.subcktNameMap.find(translated);
  if (known == circ.subcktNameMap.end()) {
    circ.subcktNameMap.emplace(translated, YString(written));
    return true;
  }
  const char* duplicate = "Subcircuit '%s' has been translated to '%s' as the '<' and '>' characters are illegal "
                          "in subcircuit calls. But the subcircuit '%s' is already in use so the translation has "
                          "caused a duplicate. Rename either device to resolve this problem";
  // A path written with angle brackets clashes with any earlier entry for its translation, even
  // one spelled the same way.
  if (angled) {
    circ.addError(duplicate, written, path_, path_);
    circ.entryAborted = true;
  } else if (!known->second.equalsNoCase(written)) {
    // Here the square form came second: X<1> was recorded under X[1], and now X[1] itself appears.
    // The message names the earlier spelling, as that is the one that was translated. An equal
    // spelling passes without a message.
    circ.addError(duplicate, known->second, known->first, known->first);
    circ.entryAborted = true;
  }
  return true;
}

bool SubcktCallContext::expandCall(const SubcktDefRef& definition, NetlistLine& line, SubcktContext* parentContext,
                                   Circ& circBase, std::list<ParamDefinition>& parameters) {
  auto& circ = static_cast<CircuitDescription&>(circBase);
  auto* parent = static_cast<SubcktCallContext*>(parentContext);
  const SubcktDef* def = definition.get();
  if (!def || !parent)
    return false;
  const std::vector<YString> tokens = sp_SplitTokens(line.text.c_str(), kDelimiters);
  subcktName_ = def->name;
  const int nameIndex = static_cast<int>(findParamsSection(tokens).position);
  matchedSubcircuits_ = circ.getBoolOption("matchedSubcircuits");
  // This test must precede the unsigned conversion below, where an index of 0 would give a huge
  // node count.
  if (nameIndex < 1)
    return false;
  const std::size_t pinCount = def->pinNames.size();
  // Token 0 is the instance and the nodes lie between it and nameIndex. In X1 in out amp the index
  // is 3, which gives two nodes.
  if (static_cast<std::size_t>(nameIndex - 1) != pinCount) {
    line.addError("Instance '%s': wrong number of nodes in call to sub-circuit '%s'", tokens[0], def->name);
    return false;
  }
  pinNames_ = readPinNames(tokens, static_cast<std::size_t>(nameIndex), pinCount);
  // The path must be complete before the nodes are mapped, because it names the terminal whose
  // current flows into a pin of the parent.
  path_ = parent->qualifyName(tokens[0]);
  translateBrackets(circ);

  actualNodes_.assign(pinCount, YString());
  // Nodes are names in the caller's scope, so the parent maps them. The own path and pin name go
  // along for the parent's pin-current alias.
  for (std::size_t i = pinCount; i-- > 0;)
    actualNodes_[i] = parent->mapNodeName(tokens[i + 1], path_, pinNames_[i], &circ, false);
  formalPins_ = def->pinNames;

  const bool multiplierEnabled = !circ.getBoolOption("DisableSubcktMultiplier");
  multiplier_ = ParamDefinition{};
  setUpParameters(definition, line, parent, circ, multiplierEnabled, parameters);
  // A plain multiplier of 1 counts as absent, so the call then simply takes over the parent's.
  const bool present = !multiplier_.name.isEmpty() && !(multiplier_.isNumeric() && multiplier_.value == 1.0);
  if (multiplierEnabled && present) {
    hasMultiplier_ = true;
    // Nested multipliers combine: M=2 inside a call with M=3 gives 6.
    if (parent->hasMultiplier())
      multiplier_.multiplyBy(parent->multiplier());
  } else if (parent->hasMultiplier()) {
    multiplier_ = parent->multiplier();
    hasMultiplier_ = true;
  }

  localFunctions_ = def->localNames;
  // The local functions just assigned are part of the combined parameter names, so a list built
  // earlier would be stale.
  combinedParamNames_.clear();
  for (std::size_t i = pinCount; i-- > 0;) {
    // Makes the formal pin reachable from outside under the path, for example X1.in for the node
    // connected to it.
    circ.addNodeAlias(YString(path_.str() + "." + formalPins_[i].str()), actualNodes_[i], aliasGlobalNode,
                      protectedScope_);
    // Each pin current gets the zero alias here; aliases to real terminals are added when body
    // lines map their nodes.
    circ.addNodeAlias(YString(path_.str() + "#" + pinNames_[i].str()), YString(kZeroNodeAlias), aliasPinCurrent,
                      protectedScope_);
  }
  return true;
}

// Defaults are resolved within the call, instance values first among themselves and then in the
// caller's scope. Values from the call replace defaults of the same name, and the merged list is
// appended to out.
void SubcktCallContext::setUpParameters(const SubcktDefRef& definition, NetlistLine& line, SubcktCallContext* parent,
                                        CircuitDescription& circ, bool multiplierEnabled,
                                        std::list<ParamDefinition>& out) {
  const SubcktDef& def = *definition.get();
  const int dialect = line.getDialect();

  // A copy is changed, so the definition stays intact for its other calls.
  std::list<ParamDefinition> defaults = def.params;
  std::list<YString> defaultNames;
  // The plain names are collected before qualification, since the expressions still use them:
  // W={L*2} must be matched on L, not on X1.L.
  collectDefinitionNames(defaults, defaultNames);
  qualifyParamDefinitionNames(defaults, defaultNames, path_);
  ::substituteParamDefinitions(defaults, circ, *this, defaultNames, dialect);

  std::list<ParamDefinition> instance = readCallParameters(circ.deviceDatabase(), line);
  // A definition with its own default for M treats M as an ordinary parameter, so it is not taken
  // as a multiplier. Otherwise M leaves the list, and the last one on the line counts.
  if (multiplierEnabled && !nameListed(defaultNames, "M")) {
    for (const ParamDefinition& p : instance)
      if (p.name.equalsNoCase("M"))
        multiplier_ = p;
    instance.remove_if([](const ParamDefinition& p) { return p.name.equalsNoCase("M"); });
  }
  std::list<YString> instanceNames;
  collectDefinitionNames(instance, instanceNames);
  // This must run before the names are qualified, because each expression refers to earlier
  // parameters by their plain names.
  resolveInstanceParams(instance, circ, *this, dialect);

  qualifyParamDefinitionNames(instance, instanceNames, path_);
  ::substituteParamDefinitions(instance, circ, *parent, parent->getParamNames(), dialect);
  if (multiplierEnabled && !multiplier_.name.isEmpty()) {
    // The multiplier was taken out of the list, so it needs its own pass through the caller's
    // scope.
    std::list<ParamDefinition> one{multiplier_};
    ::substituteParamDefinitions(one, circ, *parent, parent->getParamNames(), dialect);
    multiplier_ = one.front();
  }

  // Both sides now carry the path, so they can be compared directly. With defaults W=1 L=2 and a
  // call giving W=5, the result is X1.W=5 followed by X1.L=2.
  std::list<YString> qualifiedInstanceNames;
  collectDefinitionNames(instance, qualifiedInstanceNames);
  for (const ParamDefinition& d : defaults)
    if (!nameListed(qualifiedInstanceNames, d.name))
      instance.push_back(d);

  // The context keeps plain names, since body expressions use them and the path is added on
  // lookup.
  paramNames_ = instanceNames;
  for (const YString& name : defaultNames)
    if (!nameListed(paramNames_, name))
      paramNames_.push_back(name);
  for (const YString& name : def.paramNames)
    paramNames_.push_back(name);
  combinedParamNames_.clear();
  // The entries are moved behind those already in out, which are kept.
  out.splice(out.end(), instance);
}

YString SubcktCallContext::getCallLine() {
  std::string text = path_.str();
  for (const YString& node : actualNodes_)
    text += " " + node.str();
  text += " " + subcktName_.str();
  bool named = false;
  // Pin names are written only if at least one differs from its position number. Pins 1 and 2 give
  // a line without the section, while in and out add both names.
  for (std::size_t i = 0; i < pinNames_.size(); ++i)
    named = named || !pinNames_[i].equalsNoCase(std::to_string(i + 1));
  if (named) {
    text += " pinnames:";
    for (const YString& pin : pinNames_)
      text += " " + pin.str();
  }
  return YString(text);
}
