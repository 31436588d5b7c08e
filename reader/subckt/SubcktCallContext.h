// The context of one subcircuit call while the deck enters the body of its
// definition: the call's instance path, its pins and the circuit nodes they
// connect to, its parameter names, local functions and multiplier, and the
// mapping of every name a body line uses into the flat circuit.
#pragma once

#include <list>
#include <vector>

#include "reader/entry/CircuitEntry.h"
#include "reader/entry/SubcktContext.h"

class CircuitDescription;

class SubcktCallContext : public SubcktContext {
public:
  // The outermost context has an empty path; `globalNodes` are the deck's
  // ".global" names (may be null).
  SubcktCallContext(bool keepGlobalHash, bool protectedScope, const NameSet* globalNodes);

  const YString& instancePath() const override { return path_; }
  const YString& definitionName() const override { return subcktName_; }
  bool expandCall(const SubcktDefRef& definition, NetlistLine& callLine, SubcktContext* parent, Circ& circ,
                  std::list<ParamDefinition>& parameters) override;
  YString getCallLine() override;
  YString mapNodeName(const YString& name, bool allowAnalysisNames) override;
  YString qualifyParamName(const YString& name) override;
  const std::list<YString>& getParamNames() override;
  // A function defined in the body gets the path in front.
  YString qualifyFunctionName(const YString& name) const override;

  // The circuit name of a node name used in the context. With a circuit
  // description the mapping reports reserved names and global pins and
  // records node and pin-current aliases; `callerPath` and `callerPin` name
  // the terminal whose current flows into a pin.
  YString mapNodeName(const YString& name, const YString& callerPath, const YString& callerPin,
                      CircuitDescription* circ, bool allowAnalysisNames);
  // The path, '.' and the name; the name alone at the outermost level.
  YString qualifyName(const YString& name) const;
  bool findPin(const YString& name, int& index) const;
  // True for global names ('#' in front, "0", "$g_" in front, a ".global"
  // name); a leading '#' is dropped unless the option keeps it.
  bool isGlobalNode(YString& name) const;
  // The value of the call's multiplier: a plain number, or an expression in
  // braces; empty without a multiplier.
  YString getMultiplierText() const;
  // Model names of body lines: qualified on ".model" lines, and on other
  // lines when they name a model defined inside the subcircuit.
  YString mapModelName(const YString& name, const NetlistLine& line) const;
  YString qualifyModelName(const YString& name, bool enabled) const;

  bool matchedSubcircuits() const { return matchedSubcircuits_; }
  bool isProtectedScope() const { return protectedScope_; }
  bool hasMultiplier() const { return hasMultiplier_; }
  const ParamDefinition& multiplier() const { return multiplier_; }

private:
  void setUpParameters(const SubcktDefRef& definition, NetlistLine& line, SubcktCallContext* parent,
                       CircuitDescription& circ, bool multiplierEnabled, std::list<ParamDefinition>& out);
  bool translateBrackets(CircuitDescription& circ);

  std::list<YString> paramNames_;
  std::list<YString> combinedParamNames_;
  std::list<NamedFlag> localFunctions_;
  std::vector<YString> actualNodes_;
  std::vector<YString> formalPins_;
  std::vector<YString> pinNames_;
  YString path_;
  YString subcktName_;
  bool matchedSubcircuits_ = false;
  bool keepGlobalHash_;
  bool hasMultiplier_ = false;
  bool protectedScope_;
  ParamDefinition multiplier_;
  const NameSet* globalNodes_;
};

// The process-wide names no node of the outermost level may have: the fixed
// vector and group names of result data.
bool isReservedNodeName(const YString& name);
