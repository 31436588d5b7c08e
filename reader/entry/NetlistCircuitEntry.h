// Circuit entry as the netlist reader reaches it: circuit descriptions,
// expansion contexts, the model map and the definitions of models,
// subcircuits and parameters.
#pragma once

#include "reader/entry/CircuitEntry.h"

// Implements circuit entry without data members, so one object can serve several decks as long as
// each passes its own map and definitions. Handles are taken by constant reference, yet the
// definition behind them is changed. The makers give ownership of the new object to the caller.
class NetlistCircuitEntry : public CircuitEntry {
public:
  std::unique_ptr<Circ> makeCirc(const YString& name, DeviceDatabaseInterface* devices, int sizeHint,
                                 int keepNothingByDefault) override;
  std::unique_ptr<SubcktContext> makeSubcktContext(bool forceGlobalHash, bool protectedScope,
                                                   const NameSet* globalNodes) override;
  std::shared_ptr<ModelMapTable> copyModelMapTable() override;
  // A null map means the process-wide table, which is only read here.
  ModelTypeKind lookupModelTypeKind(ModelMapTable* map, DeviceDatabaseInterface* devices,
                                    const YString& typeName) override;
  // To keep an entry to one deck, pass the table that copyModelMapTable gave it; a null map
  // changes the table shared by the process.
  bool applyDeviceConfigLine(ModelMapTable* map, DeviceDatabaseInterface* devices, const YString& text, bool& report,
                             YString& message) override;
  bool addModelVariant(const ModelDefRef& model, DeviceDatabaseInterface* devices, ModelMapTable* map,
                       const YString& modelText, const YString& sourceFile, const YString& bin) override;
  void applyInheritance(const ModelDefRef& model, DeviceDatabaseInterface* devices, const ModelDefRef& base,
                        std::list<YString>& messages) override;
  // Does nothing for a null definition, not even reporting on the line.
  void parseSubcktHeader(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                         NetlistLine& line) override;
  void collectSubcktParamNames(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                               const YString& paramText, bool hspiceDialect) override;
  void collectParamNames(DeviceDatabaseInterface* devices, const YString& paramText, std::list<YString>& names,
                         std::list<NamedFlag>& functions, bool hspiceDialect) override;
  void scanOptions(OptionScanner& scanner, NetlistLine& line, bool force) override;
};
