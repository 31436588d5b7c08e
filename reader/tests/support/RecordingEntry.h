// Recording stand-ins for circuit entry: a CircuitEntry, a Circ and a
// SubcktContext that do the least the reader's tests need and log every call.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "reader/entry/Circ.h"
#include "reader/entry/CircuitEntry.h"
#include "reader/entry/SubcktContext.h"

// Calls in order, as "name:arguments" texts.
using CallLog = std::vector<std::string>;

class RecordingContext : public SubcktContext {
public:
  RecordingContext(CallLog& log, const NameSet* globals) : log_(log), globals_(globals) {}

  const YString& instancePath() const override { return path_; }
  const YString& definitionName() const override { return definition_; }
  // The path is the parent's path, '.', and the call's instance name; pins
  // map to the call's nodes; parameters come from "name=value" words after
  // "params:".
  bool expandCall(const SubcktDefRef& definition, NetlistLine& callLine, SubcktContext* parent, Circ& circ,
                  std::list<ParamDefinition>& parameters) override;
  YString getCallLine() override { return callLine_; }
  YString mapNodeName(const YString& name, bool noExpand) override;
  YString qualifyParamName(const YString& name) override;
  const std::list<YString>& getParamNames() override { return paramNames_; }
  YString qualifyFunctionName(const YString& name) const override { return name; }

  // Set by tests that want a path with special characters.
  void setPath(const YString& path) { path_ = path; }

private:
  CallLog& log_;
  const NameSet* globals_;
  YString path_;
  YString definition_;
  YString callLine_;
  std::vector<YString> pins_;
  std::vector<YString> nodes_;
  std::list<YString> paramNames_;
};

class RecordingCirc : public Circ {
public:
  explicit RecordingCirc(CallLog& log, Circuit* circuit = nullptr) : log_(log), circuit_(circuit) {}
  // A description with a circuit record of its own, as makeCirc gives.
  static std::unique_ptr<RecordingCirc> withOwnCircuit(CallLog& log);
  ~RecordingCirc() override;

  Circuit* circuit() override { return circuit_; }
  DeviceDatabaseInterface* deviceDatabase() override { return nullptr; }
  bool forceGlobalHash() override { return false; }
  void addErrorText(const YString& message) override;
  bool getBoolOption(const char* name) override;
  bool getStringOption(const char* name, YString& value) override;
  int getNodeCount() override { return nodeCount; }
  void enterOptionsLine(NetlistLine& line, bool force, std::list<YString>* names) override;
  void enterInstance(NetlistLine& line, SubcktContext& context, ModelMapTable* modelMap, bool codeModel,
                     YString& expandedText, YString& secondText) override;
  // Logs "row:" and the row's positional names, then takes every word up to
  // a word "SWEEP" or "bad", where it stops with "'word' unexpected".
  bool readAnalysisParams(JOB* job, const char*& cursor, YString& error, NetlistLine& line,
                          const AnalysisModeRow& row, int* count) override;
  void parseParamDefinitionText(const YString& text, NetlistLine& line, std::list<ParamDefinition>& out,
                                const ParamScanFlags& flags) override;
  void substituteParamDefinitions(std::list<ParamDefinition>& definitions, SubcktContext& context,
                                  const std::list<YString>& names, int dialect) override;
  void enterParamDefinitions(std::list<ParamDefinition>& definitions, NetlistLine& line, bool fromLibrary,
                             SubcktContext& context) override;
  YString substituteSubcktExpression(const YString& expression, SubcktContext& context,
                                     const std::list<YString>& names, int dialect) override;
  YString substituteProbeExpression(const YString& expression, SubcktContext& context, bool flag,
                                    bool noExpand) override;
  YString mapExpressionNodes(const YString& expression, SubcktContext& context, int dialect) override;
  void addKeep(const YString& pattern) override;
  void addPrint(const YString& expression, std::int32_t analysisId, const YString& display) override;
  void addGraph(const std::vector<YString>& words, NetlistLine& line, bool isExpression, const YString& instancePath,
                int flag) override;
  void addMeritFunction(const YString& name, const YString& expression) override;
  void addTraceRequests(const std::vector<YString>& words, NetlistLine& line) override;
  void setNodeParams(const std::list<NodeParamValue>& values, const char* paramName) override;
  void addLibraryInstance(const YString& instancePath) override;

  int nodeCount = 1;
  std::vector<std::string> boolOptions;                         // names that read true
  std::vector<std::pair<std::string, std::string>> stringOptions; // name, value
  std::vector<std::string> errors;

private:
  CallLog& log_;
  Circuit* circuit_;
  bool ownsCircuit_ = false;
};

class RecordingEntry : public CircuitEntry {
public:
  std::unique_ptr<Circ> makeCirc(const YString& name, DeviceDatabaseInterface* devices, int sizeHint,
                                 int flag) override;
  std::unique_ptr<SubcktContext> makeSubcktContext(bool forceGlobalHash, bool flag, const NameSet* globalNodes) override;
  std::shared_ptr<ModelMapTable> copyModelMapTable() override { return nullptr; }
  // Knows D, NPN, PNP, NMOS, PMOS, R, C, SW, U and "subckt".
  ModelTypeKind lookupModelTypeKind(ModelMapTable* map, DeviceDatabaseInterface* devices,
                                    const YString& typeName) override;
  // Fails for texts holding "bad"; asks for a report for texts holding "report".
  bool applyDeviceConfigLine(ModelMapTable* map, DeviceDatabaseInterface* devices, const YString& text, bool& report,
                             YString& message) override;
  // The variant takes the text; "level=N" in it gives the level.
  bool addModelVariant(const ModelDefRef& model, DeviceDatabaseInterface* devices, ModelMapTable* map,
                       const YString& modelText, const YString& sourceFile, const YString& bin) override;
  void applyInheritance(const ModelDefRef& model, DeviceDatabaseInterface* devices, const ModelDefRef& base,
                        std::list<YString>& messages) override;
  // Pins are the words after the name up to "params:".
  void parseSubcktHeader(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                         NetlistLine& line) override;
  void collectSubcktParamNames(const SubcktDefRef& definition, DeviceDatabaseInterface* devices,
                               const YString& paramText, bool hspiceDialect) override;
  // Names before '='; a name with "(" is a function.
  void collectParamNames(DeviceDatabaseInterface* devices, const YString& paramText, std::list<YString>& names,
                         std::list<NamedFlag>& functions, bool hspiceDialect) override;
  // "name=value" pairs after the keyword, values in engineering notation.
  void scanOptions(OptionScanner& scanner, NetlistLine& line, bool force) override;

  CallLog log;
  // The contexts made, for tests that look into them.
  std::vector<RecordingContext*> contexts;
};
