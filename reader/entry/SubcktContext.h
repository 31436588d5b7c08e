// The context of one subcircuit instance while the deck enters its body:
// names of the call, node and parameter mapping. Circuit entry implements it;
// the deck makes contexts through CircuitEntry::makeSubcktContext.
#pragma once

#include <list>

#include "reader/entry/ParamDefinition.h"
#include "reader/line/SubcktDefRef.h"
#include "platform/support/YString.h"

class Circ;
class NetlistLine;

class SubcktContext {
public:
  virtual ~SubcktContext() = default;

  // The hierarchical instance name used as prefix; empty at top level.
  virtual const YString& instancePath() const = 0;
  // The name of the definition the context expands; empty at top level.
  virtual const YString& definitionName() const = 0;

  // Checks the pin count, maps the actual nodes and pins, applies the
  // multiplier and fills the call's parameter definitions; false, with its
  // own messages on the line, when the call cannot be expanded.
  virtual bool expandCall(const SubcktDefRef& definition, NetlistLine& callLine, SubcktContext* parent, Circ& circ,
                          std::list<ParamDefinition>& parameters) = 0;
  // The X line of the instance, for the expansion listing.
  virtual YString getCallLine() = 0;
  // The circuit-level name of a node name used in the context.
  virtual YString mapNodeName(const YString& name, bool noExpand) = 0;
  // The name with the instance path in front when it is a local parameter.
  virtual YString qualifyParamName(const YString& name) = 0;
  // The definition's parameter names and its flagged local names, built on
  // first use.
  virtual const std::list<YString>& getParamNames() = 0;
  // The name with the instance path in front when the body defines a
  // function of that name, as calls in the body name it.
  virtual YString qualifyFunctionName(const YString& name) const = 0;
};
