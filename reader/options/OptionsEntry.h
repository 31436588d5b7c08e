// Entry of .options and .optforce lines into a circuit description.
#pragma once

#include <list>

#include "reader/entry/OptionScanner.h"
#include "platform/support/YString.h"

class CircuitDescription;

// Sets the options of the line in the description's circuit; the names set
// go to `names`, most recent first.
class CircOptionScanner : public OptionScanner {
public:
  explicit CircOptionScanner(CircuitDescription& circ) : circ_(circ) {}
  CktSymbolTable* getOptionsRecord() override;
  int setOption(const OptionDefinition& definition, const IFparamValue& value, bool force) override;
  const std::list<YString>& names() const { return names_; }

private:
  CircuitDescription& circ_;
  std::list<YString> names_;
};
