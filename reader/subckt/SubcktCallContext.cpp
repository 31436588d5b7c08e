// Names inside a subcircuit call: qualification with the instance path, pins,
// global and reserved nodes, model and function names.
#include "reader/subckt/SubcktCallContext.h"

#include <array>
#include <string_view>

#include "devicetypes/LineKind.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/line/NetlistLine.h"

namespace {

// Translates the names used in a subcircuit body into names of the flat circuit. Local names get
// the instance path in front, pins are replaced by the caller's nodes, and global nodes keep a
// name without the path. The pins, path and local functions are filled in when the call is
// expanded, so mapping body names before that gives outermost results. The combined parameter list
// is built on demand and must be cleared whenever its sources change.
constexpr std::array<std::string_view, 8> kReservedNodeNames = {"$$RunId", "$$zero", "Analysis", "DCopGroup",
                                                                "POPGroup", "TARVIXanalysis", "time", "freq"};

bool containsNoCase(const std::list<YString>& names, const YString& name) {
  for (const YString& n : names)
    if (n.equalsNoCase(name.view()))
      return true;
  return false;
}

} // namespace

bool isReservedNodeName(const YString& name) {
  for (std::string_view reserved : kReservedNodeNames)
    if (name.length() == reserved.size() && name.equalsNoCase(reserved))
      return true;
  return false;
}

// The set of global names is kept as a pointer, not copied, so it must outlive the context.
SubcktCallContext::SubcktCallContext(bool keepGlobalHash, bool protectedScope, const NameSet* globalNodes)
    : keepGlobalHash_(keepGlobalHash), protectedScope_(protectedScope), globalNodes_(globalNodes) {}

YString SubcktCallContext::qualifyName(const YString& name) const {
  return path_.isEmpty() ? name : YString(path_.str() + "." + name.str());
}

// The search runs from the last pin to the first, so the last of several equal names wins. The
// index is left untouched when nothing matches.
bool SubcktCallContext::findPin(const YString& name, int& index) const {
  for (std::size_t i = formalPins_.size(); i-- > 0;)
    if (formalPins_[i].equalsNoCase(name.view())) {
      index = static_cast<int>(i);
      return true;
    }
  return false;
}

// May change its argument: #vdd comes back as vdd unless the option keeps the hash. Callers that
// still need the written name must pass a copy.
bool SubcktCallContext::isGlobalNode(YString& name) const {
  const std::string& text = name.str();
  if (!text.empty() && text[0] == '#') {
    if (!keepGlobalHash_)
      name = YString(text.substr(1));
    return true;
  }
  if (text == "0")
    return true;
  // The length test comes first so that the three character reads stay inside the text.
  if (text.size() >= 3 && text[0] == '$' && (text[1] == 'g' || text[1] == 'G') && text[2] == '_')
    return true;
  return globalNodes_ && globalNodes_->contains(text);
}

YString SubcktCallContext::mapNodeName(const YString& name, bool allowAnalysisNames) {
  return mapNodeName(name, YString(), YString(), nullptr, allowAnalysisNames);
}

// The order of the tests sets precedence: reserved names at the outermost level, then globals,
// pins, analysis names, and last the local name with its path. A pin called time therefore maps to
// its node even when analysis names are allowed.
YString SubcktCallContext::mapNodeName(const YString& name, const YString& callerPath, const YString& callerPin,
                                       CircuitDescription* circ, bool allowAnalysisNames) {
  if (path_.isEmpty() && isReservedNodeName(name)) {
    if (circ)
      circ->addError("Node name '%s' is reserved. Rename node to resolve", name);
    return name;
  }
  YString global = name;
  if (isGlobalNode(global)) {
    int pin = -1;
    if (circ && findPin(global, pin))
      circ->addError("Global node '%s' used as argument in subcircuit definition '%s'", global, subcktName_);
    // The alias lets a global node be found under its local name too, such as X1.vdd for vdd. It
    // is skipped if that local name already has one.
    const YString qualified = qualifyName(global);
    // At the top level the qualified name is the node itself, which needs no alias.
    if (circ && qualified != "0" && qualified != global && !circ->nodeAliases().contains(qualified.str()))
      circ->addNodeAlias(qualified, global, aliasGlobalNode, protectedScope_);
    return global;
  }
  int pin = -1;
  if (findPin(name, pin)) {
    const YString& actual = actualNodes_[pin];
    if (circ) {
      // Inside a protected scope the connected node is not exposed.
      if (!protectedScope_)
        circ->exposeNodeName(actual);
      // The pin's current is tied to the terminal that uses the pin: if X2 inside X1 connects its
      // pin 1 to pin in of X1, then X1#in refers to X1.X2#1. Without a known terminal the zero
      // alias is the target.
      const YString target = !callerPath.isEmpty() && !callerPin.isEmpty()
                                 ? YString(callerPath.str() + "#" + callerPin.str())
                                 : YString(kZeroNodeAlias);
      circ->addNodeAlias(YString(path_.str() + "#" + pinNames_[pin].str()), target, aliasPinCurrent,
                         protectedScope_);
    }
    return actual;
  }
  if (allowAnalysisNames &&
      (name.equalsNoCase("frequency") || name.equalsNoCase("time") || name.equalsNoCase("pi")))
    return name;
  return qualifyName(name);
}

YString SubcktCallContext::qualifyParamName(const YString& name) {
  return containsNoCase(getParamNames(), name) ? qualifyName(name) : name;
}

// An empty list means not yet built. Only functions whose flag is set join the parameter names.
const std::list<YString>& SubcktCallContext::getParamNames() {
  if (combinedParamNames_.empty()) {
    combinedParamNames_ = paramNames_;
    for (const NamedFlag& function : localFunctions_)
      if (function.flag)
        combinedParamNames_.push_back(function.name);
  }
  return combinedParamNames_;
}

YString SubcktCallContext::getMultiplierText() const {
  if (!hasMultiplier_)
    return YString();
  return multiplier_.isNumeric() ? multiplier_.getValueText() : YString("{" + multiplier_.expression.str() + "}");
}

// On lines other than .model, a name is qualified only if a reference of the line matches it, fits
// the line's kind, has variants and is local. Otherwise it is taken as a model from outside and
// left unchanged.
YString SubcktCallContext::mapModelName(const YString& name, const NetlistLine& line) const {
  if (line.kind == lkModel)
    return qualifyName(name);
  for (const ModelDefRef& ref : line.modelRefs) {
    const ModelDef* def = ref.get();
    if (def && ref.getName().equalsNoCase(name.view()) && (def->anyKind || def->lineKind == line.kind) &&
        !def->variants.empty() && def->isLocal)
      return qualifyName(name);
  }
  return name;
}

// The prefix is the definition's name rather than the instance path, so calls of one definition
// get the same model name.
YString SubcktCallContext::qualifyModelName(const YString& name, bool enabled) const {
  return enabled && !subcktName_.isEmpty() ? YString(subcktName_.str() + "." + name.str()) : name;
}

// The flag of a local function plays no part here, unlike in the parameter list.
YString SubcktCallContext::qualifyFunctionName(const YString& name) const {
  for (const NamedFlag& function : localFunctions_)
    if (function.name.equalsNoCase(name.view()))
      return qualifyName(name);
  return name;
}
