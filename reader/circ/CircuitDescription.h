// The circuit description that one entry of a read netlist fills: it owns the
// circuit record and keeps around it what the netlist asked for that the
// record does not hold: the models made so far, node aliases of subcircuit
// calls, keep patterns, print and graph requests, embedded files and the
// messages of the entry.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/circ/NodeAliases.h"
#include "reader/entry/Circ.h"
#include "reader/instance/DefaultModelChoices.h"
#include "reader/keep/KeepList.h"
#include "platform/support/EmbeddedFile.h"

class CktSymbolTable;
struct DEVmodel;

// One .PRINT item.
struct PrintValue {
  YString name;
  std::int32_t analysisCode = 0;
  YString expression; // with its node names mapped
};

struct NameValuePair {
  YString name;
  YString value;
};

// One .GRAPH or .TRACE item.
struct GraphRecord {
  YString expression;
  YString contextPath; // the instance path of the subcircuit the line stands in
  std::vector<NameValuePair> properties;
  bool isExpression = false;
  bool fromGraphLine = false; // .GRAPH rather than .TRACE
};

// How model and device lines treat parameters they do not know.
enum UnknownParamMode : std::int32_t {
  unknownParamNotRead = 0,
  unknownParamError = 1,  // "FALSE"
  unknownParamWarn = 2,   // "WARN"
  unknownParamSilent = 3, // "TRUE"
};

class CircuitDescription : public Circ {
public:
  CircuitDescription(const YString& title, DeviceDatabaseInterface* devices, int sizeHint, bool keepNothingByDefault);
  ~CircuitDescription() override;
  CircuitDescription(const CircuitDescription&) = delete;
  CircuitDescription& operator=(const CircuitDescription&) = delete;

  Circuit* circuit() override { return circuit_; }
  DeviceDatabaseInterface* deviceDatabase() override { return devices_; }
  bool forceGlobalHash() override { return forceGlobalHash_; }

  // Models: the cached model of that name (qualified: name "." qualifier)
  // and type, else a new one; false when creation failed (it reported why).
  bool findOrCreateModel(int typeIndex, const YString& name, const YString& qualifier, const YString& extraText,
                         DEVmodel*& model, bool& found, bool isProtected);
  const char* internString(const YString& text);
  CktSymbolTable* getSymbolTable();
  // The device and default model of the lines that name no model and give no
  // parameter names, by line kind.
  DefaultModelChoices& defaultModelChoices() { return defaultModelChoices_; }
  int getNodeCount() override;

  // Options of the circuit; false (output untouched) for unknown names,
  // options of another type, or no circuit.
  bool getBoolOption(const char* name) override;
  bool getRealOption(const char* name, double& value);
  bool getStringOption(const char* name, YString& value) override;
  // "NoStopOnUnknownParam" of the netlist, else of the user; read once.
  UnknownParamMode getUnknownParamMode();

  // Keeps.
  void addKeep(const YString& pattern) override;
  bool isKeptName(const YString& name) const { return keepList_.contains(name); }
  void resolveKeeps();
  void selectNeeded(const std::vector<KeepObject*>& candidates);
  void collectUnaliasedKeepNames(std::list<YString>& names) const;
  void addLibraryInstance(const YString& path) override { libraryInstancePaths_.push_back(path); }
  void addMarkedInstance(const YString& path) { markedInstancePaths_.push_back(path); }
  // Code-model instances by full name, with the line that entered each.
  void noteCodeModelLine(const YString& instanceName, NetlistLine& line) {
    codeModelLines_.emplace(instanceName.str(), &line);
  }
  NetlistLine* codeModelLine(const YString& instanceName) override;
  const KeepList& keepList() const { return keepList_; }
  const KeepList& resolvedKeeps() const { return resolvedKeeps_; }

  // Node aliases of subcircuit calls.
  void addNodeAlias(const YString& name, const YString& target, std::int32_t aliasKind, bool isHidden);
  const NodeAliasTable& nodeAliases() const { return nodeAliases_; }
  void exposeNodeName(const YString& name);

  // Requests.
  void addPrintValue(const YString& name, std::int32_t analysisCode, const YString& expression);
  void addPrint(const YString& expression, std::int32_t analysisId, const YString& display) override {
    addPrintValue(display, analysisId, expression);
  }
  void getPrintValues(std::int32_t analysisCode, std::list<PrintValue>& values) const;
  void addGraph(const std::vector<YString>& words, NetlistLine& line, bool isExpression, const YString& contextPath,
                int fromGraphLine) override;
  void addMeritFunction(const YString& name, const YString& expression) override;
  void addTraceRequests(const std::vector<YString>& words, NetlistLine& line) override;
  const std::list<GraphRecord>& graphs() const { return graphs_; }
  void setNodeParams(const std::list<NodeParamValue>& values, const char* paramName) override;

  // Embedded files.
  void shareEmbeddedFiles(const SharedEmbeddedFileList& files) { embeddedFiles_ = files; }
  const EmbeddedFileList* embeddedFiles() const { return embeddedFiles_.get(); }
  YString findEmbeddedFile(const YString& name) const;
  // Records a file the run opened under `name` (the path when empty).
  void addEmbeddedFile(const YString& path, const YString& name);

  // Messages: each text once (case ignored), oldest first.
  template <class... A>
  void addWarning(const char* format, const A&... args) {
    static_assert(sizeof...(A) <= 4, "a circuit message takes at most four arguments");
    addWarningText(PrintfBuf::printf(format, {PrintfArg(args)...}));
  }
  void addErrorText(const YString& message) override;
  void addWarningText(const YString& message);
  bool writeErrors(FILE* file) const;
  bool writeWarnings(FILE* file) const;
  bool hasErrors() const { return !errors_.empty(); }
  const std::list<YString>& errors() const { return errors_; }
  const std::list<YString>& warnings() const { return warnings_; }

  bool hasGroundConnection() const { return groundConnections_ > 0; }
  void countGroundConnection() { ++groundConnections_; }

  // Entry of lines (one file each).
  void enterOptionsLine(NetlistLine& line, bool force, std::list<YString>* names) override;
  void enterInstance(NetlistLine& line, SubcktContext& context, ModelMapTable* modelMap, bool codeModel,
                     YString& expandedText, YString& secondText) override;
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
  YString substituteProbeExpression(const YString& expression, SubcktContext& context, bool allowAnalysisNames,
                                    bool noExpand) override;
  YString mapExpressionNodes(const YString& expression, SubcktContext& context, int dialect) override;

  // The entry pass stops at the next line once a fatal naming conflict is met.
  bool entryAborted = false;
  // The option "expand" was given: instance entry records expanded lines.
  bool expandRequested = false;
  // Subcircuit names that expansion translated, mapped to the name as written.
  std::unordered_map<std::string, YString, NoCaseHash, NoCaseEqual> subcktNameMap;

private:
  struct ModelKey {
    std::string name; // case ignored
    int typeIndex;
    bool operator<(const ModelKey& other) const;
  };

  std::map<ModelKey, DEVmodel*> modelCache_;
  // The model last found or made: the lines of a large deck mostly ask for
  // the model the line before asked for. Models are never dropped from the
  // cache, so the entry stays valid.
  struct LastModel {
    YString name; // case ignored
    int typeIndex = -1;
    DEVmodel* model = nullptr;
  };
  LastModel lastModel_;
  DefaultModelChoices defaultModelChoices_;
  NodeAliasTable nodeAliases_;
  KeepList keepList_;
  KeepList resolvedKeeps_;
  SharedEmbeddedFileList embeddedFiles_;
  std::list<PrintValue> printValues_;
  std::list<GraphRecord> graphs_;
  std::list<YString> libraryInstancePaths_;
  std::list<YString> markedInstancePaths_;
  std::unordered_map<std::string, NetlistLine*, NoCaseHash, NoCaseEqual> codeModelLines_;
  std::list<YString> errors_;
  std::list<YString> warnings_;
  bool forceGlobalHash_ = false;
  bool keepNothingByDefault_;
  int sizeHint_;
  int groundConnections_ = 0;
  UnknownParamMode unknownParamMode_ = unknownParamNotRead;
  DeviceDatabaseInterface* devices_;
  Circuit* circuit_ = nullptr;
};
