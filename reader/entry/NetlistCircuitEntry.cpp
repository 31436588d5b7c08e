// The operations of circuit entry that the netlist reader calls.
#include "reader/entry/NetlistCircuitEntry.h"

#include <string>
#include <vector>

#include "devicetypes/DeviceConfigLine.h"
#include "devicetypes/ModelMapLookup.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/entry/OptionScanner.h"
#include "reader/line/NetlistLine.h"
#include "reader/models/ModelVariantText.h"
#include "reader/params/ParamDefinitionText.h"
#include "reader/subckt/SubcktCallContext.h"
#include "platform/support/Tokenizer.h"

namespace {

// Passes the netlist reader's requests on to the free functions and classes that do the work, and
// fills in the process-wide model map where the caller gives none. Reading a .subckt header is the
// one operation carried out here: it splits the line into pins and parameter defaults and stores
// both in the shared definition. No state is kept between calls; results go into the definitions,
// lists and tables passed in.
constexpr const char* kDelimiters = " =(),\t";

const ModelMapTable& tableOr(ModelMapTable* map) { return map ? *map : *getModelMapTable(); }

} // namespace

std::unique_ptr<Circ> NetlistCircuitEntry::makeCirc(const YString& name, DeviceDatabaseInterface* devices,
                                                    int sizeHint, int keepNothingByDefault) {
  // The interface passes an int: 0 gives false, and every other value gives true.
  return std::make_unique<CircuitDescription>(name, devices, sizeHint, keepNothingByDefault != 0);
}

std::unique_ptr<SubcktContext> NetlistCircuitEntry::makeSubcktContext(bool forceGlobalHash, bool protectedScope,
                                                                      const NameSet* globalNodes) {
  return std::make_unique<SubcktCallContext>(forceGlobalHash, protectedScope, globalNodes);
}

std::shared_ptr<ModelMapTable> NetlistCircuitEntry::copyModelMapTable() {
  return std::make_shared<ModelMapTable>(*getModelMapTable());
}

ModelTypeKind NetlistCircuitEntry::lookupModelTypeKind(ModelMapTable* map, DeviceDatabaseInterface* devices,
                                                       const YString& typeName) {
  ModelTypeKind result;
  // The leading :: is needed, since the member of the same name hides the free function inside
  // this class.
  result.found = ::lookupModelTypeKind(tableOr(map), devices, typeName, result.lineKind, &result.anyKind);
  return result;
}

bool NetlistCircuitEntry::applyDeviceConfigLine(ModelMapTable* map, DeviceDatabaseInterface* devices,
                                                const YString& text, bool& report, YString& message) {
  // tableOr gives a const table, so the fallback is written out here. With a null map the entry
  // changes the process-wide table itself.
  return ::applyDeviceConfigLine(map ? *map : *getModelMapTable(), devices, text, report, &message);
}

bool NetlistCircuitEntry::addModelVariant(const ModelDefRef& model, DeviceDatabaseInterface* devices,
                                          ModelMapTable* map, const YString& modelText, const YString& sourceFile,
                                          const YString& bin) {
  return addVariant(model, devices, tableOr(map), modelText, sourceFile, bin, false, nullptr);
}

void NetlistCircuitEntry::applyInheritance(const ModelDefRef& model, DeviceDatabaseInterface* devices,
                                           const ModelDefRef& base, std::list<YString>& messages) {
  ::applyInheritance(model, devices, base, messages);
}

// For ".subckt amp in out params: gain=2" the tokens collected are ".subckt", "amp", "in" and
// "out"; the pins become "in" and "out", and the text after "params:" is read as defaults.
void NetlistCircuitEntry::parseSubcktHeader(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                                            NetlistLine& line) {
  SubcktDef* def = definition.get();
  if (!def)
    return;
  const char* cursor = line.text.c_str();
  std::vector<YString> tokens;
  for (YString token = sp_GetToken(cursor, kDelimiters); !token.isEmpty(); token = sp_GetToken(cursor, kDelimiters)) {
    if (token.equalsNoCase("params:") || token.equalsNoCase("param:")) {
      std::list<ParamDefinition> defaults;
      // The cursor already stands behind the keyword, so the definition reader takes over the rest
      // of the line and none of it can become a pin.
      parseParamDefinitions(devices, cursor, line, defaults, ParamScanFlags{});
      // The definitions arrive with the last one first; reversing them restores the order of the
      // line.
      defaults.reverse();
      // Reached only when the keyword is present: a header without it leaves the definition's
      // earlier defaults in place.
      def->params = defaults;
      break;
    }
    tokens.push_back(token);
  }
  // Pins are rebuilt from nothing, so reading a header again does not append to the old list.
  def->pinNames.clear();
  bool duplicate = false;
  // Tokens 0 and 1 are the keyword and the subcircuit name. With fewer than three tokens the pin
  // list stays empty.
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    for (const YString& earlier : def->pinNames)
      duplicate = duplicate || earlier.equalsNoCase(tokens[i].view());
    // A repeated name is stored all the same, which keeps the later pins at their positions: "a A
    // b" gives three pins and one error, as case is ignored.
    def->pinNames.push_back(tokens[i]);
  }
  if (duplicate)
    line.addError("Duplicate nodes in sub-circuit definition");
}

void NetlistCircuitEntry::collectSubcktParamNames(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                                                  const YString& paramText, bool hspiceDialect) {
  // The definition's own lists are handed over to receive the names; a null definition is skipped.
  if (SubcktDef* def = definition.get())
    ::collectParamNames(devices, paramText, def->paramNames, def->localNames, hspiceDialect);
}

void NetlistCircuitEntry::collectParamNames(DeviceDatabaseInterface* devices, const YString& paramText,
                                            std::list<YString>& names, std::list<NamedFlag>& functions,
                                            bool hspiceDialect) {
  ::collectParamNames(devices, paramText, names, functions, hspiceDialect);
}

void NetlistCircuitEntry::scanOptions(OptionScanner& scanner, NetlistLine& line, bool force) {
  OptionScanner::scan(scanner, line, force);
}
