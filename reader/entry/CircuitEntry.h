// What the netlist reader asks of circuit entry outside a circuit description:
// the model map, model and subcircuit definitions, the scan of option lines,
// and the making of circuit descriptions and expansion contexts. Circuit
// entry implements it; the deck receives it when it is made.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_set>

#include "reader/entry/ModelDefRef.h"
#include "reader/entry/ParamDefinition.h"
#include "reader/line/SubcktDefRef.h"
#include "platform/support/YString.h"

class Circ;
class DeviceDatabaseInterface;
class ModelMapTable;
class NetlistLine;
class OptionScanner;
class SubcktContext;

// Names compared without regard to case (global nodes, parameter names).
using NameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

struct ModelTypeKind {
  bool found = false;
  std::int32_t lineKind = 0;
  bool anyKind = false;
};

class CircuitEntry {
public:
  virtual ~CircuitEntry() = default;

  // A new circuit description (name, device database, size hint, flag).
  virtual std::unique_ptr<Circ> makeCirc(const YString& name, DeviceDatabaseInterface* devices, int sizeHint,
                                         int flag) = 0;
  // A new expansion context; `globalNodes` is the deck's set of .global names.
  virtual std::unique_ptr<SubcktContext> makeSubcktContext(bool forceGlobalHash, bool flag,
                                                           const NameSet* globalNodes) = 0;

  // A private copy of the process-wide model map, for one deck.
  virtual std::shared_ptr<ModelMapTable> copyModelMapTable() = 0;
  // The line kind a model type name stands for ("subckt" gives lkDeviceX).
  virtual ModelTypeKind lookupModelTypeKind(ModelMapTable* map, DeviceDatabaseInterface* devices,
                                            const YString& typeName) = 0;
  // Applies one device-configuration entry (comma-separated key=value pairs)
  // to the map; false with a message when it is wrong; `report` asks that the
  // message be printed.
  virtual bool applyDeviceConfigLine(ModelMapTable* map, DeviceDatabaseInterface* devices, const YString& text,
                                     bool& report, YString& message) = 0;

  // Adds a variant of dialect (bin) `bin` with the model text to the
  // definition and records its level; false when the level differs from the
  // level the definition has.
  virtual bool addModelVariant(const ModelDefRef& model, DeviceDatabaseInterface* devices, ModelMapTable* map,
                               const YString& modelText, const YString& sourceFile, const YString& bin) = 0;
  // Merges the base model's parameters into the model; problems are appended
  // to `messages`.
  virtual void applyInheritance(const ModelDefRef& model, DeviceDatabaseInterface* devices, const ModelDefRef& base,
                                std::list<YString>& messages) = 0;

  // Reads the pin names and "params:" definitions of a .subckt line into the
  // definition; reports on the line.
  virtual void parseSubcktHeader(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                                 NetlistLine& line) = 0;
  // Records the names that a .param text of a subcircuit body defines.
  virtual void collectSubcktParamNames(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                                       const YString& paramText, bool hspiceDialect) = 0;
  // The names that a top-level .param text defines: plain names, and the
  // names of functions (flag set).
  virtual void collectParamNames(DeviceDatabaseInterface* devices, const YString& paramText,
                                 std::list<YString>& names, std::list<NamedFlag>& functions, bool hspiceDialect) = 0;

  // Scans the name and value items of an .options line into the scanner,
  // reporting problems on the line.
  virtual void scanOptions(OptionScanner& scanner, NetlistLine& line, bool force) = 0;
};
