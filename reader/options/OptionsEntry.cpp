// Options of the circuit set from option lines.
#include "reader/options/OptionsEntry.h"

#include "kernel/CircuitOptions.h"
#include "kernel/OptionDefinition.h"
#include "reader/circ/CircuitDescription.h"

// Connects the option scan to a circuit: enterOptionsLine makes a scanner for one line, and the
// scan calls back into setOption with the values it accepts.
CktSymbolTable* CircOptionScanner::getOptionsRecord() { return circ_.getSymbolTable(); }

int CircOptionScanner::setOption(const OptionDefinition& definition, const IFparamValue& value, bool force) {
  if (sp_EqualNoCase(definition.keyword, "expand"))
    circ_.expandRequested = true;
  names_.push_front(YString(definition.keyword));
  return CKTsetOption(circ_.circuit(), definition, value, force);
}

void CircuitDescription::enterOptionsLine(NetlistLine& line, bool force, std::list<YString>* names) {
  CircOptionScanner scanner(*this);
  OptionScanner::scan(scanner, line, force);
  // Appended behind names already present, so newest first holds within one line only.
  if (names)
    names->insert(names->end(), scanner.names().begin(), scanner.names().end());
}
