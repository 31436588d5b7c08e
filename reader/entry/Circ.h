// The circuit description as the deck's entry pass uses it: the record that
// one entry of a read netlist fills. Circuit entry implements it; the deck
// only calls these operations.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "reader/entry/ParamDefinition.h"
#include "platform/support/PrintfArg.h"
#include "platform/support/YString.h"

class Circuit;
class DeviceDatabaseInterface;
class JOB;
class ModelMapTable;
class NetlistLine;
class SubcktContext;
struct AnalysisModeRow;

class Circ {
public:
  virtual ~Circ() = default;

  // The circuit record the description fills.
  virtual Circuit* circuit() = 0;
  virtual DeviceDatabaseInterface* deviceDatabase() = 0;
  // The user option "ForceGlobalHash" as read when the description was made.
  virtual bool forceGlobalHash() = 0;

  // Appends a message to the description's errors unless the text is there.
  template <class... A>
  void addError(const char* format, const A&... args) {
    static_assert(sizeof...(A) <= 4, "a circuit message takes at most four arguments");
    addErrorText(PrintfBuf::printf(format, {PrintfArg(args)...}));
  }
  virtual void addErrorText(const YString& message) = 0;

  // Options of the description's circuit; false when not defined or of another type.
  virtual bool getBoolOption(const char* name) = 0;
  virtual bool getStringOption(const char* name, YString& value) = 0;
  // Nodes of the circuit, ground included.
  virtual int getNodeCount() = 0;

  // Enters one .options (force false) or .optforce line; the names set are
  // added to `names` when it is given.
  virtual void enterOptionsLine(NetlistLine& line, bool force, std::list<YString>* names) = 0;
  // Enters a device line (a code-model line when `codeModel`) with the
  // context of the current expansion; gives the expanded text and a second
  // text for the expansion listing.
  virtual void enterInstance(NetlistLine& line, SubcktContext& context, ModelMapTable* modelMap, bool codeModel,
                             YString& expandedText, YString& secondText) = 0;

  // Reads the words of an analysis line after `cursor` into the job, taking
  // values without a parameter name for the row's positional names. False,
  // with the error text, at the first word it cannot use (the cursor is then
  // before that word); true at the end of the text.
  virtual bool readAnalysisParams(JOB* job, const char*& cursor, YString& error, NetlistLine& line,
                                  const AnalysisModeRow& row, int* count) = 0;

  // Parameter definitions of a .param text, last definition first; reports on the line.
  virtual void parseParamDefinitionText(const YString& text, NetlistLine& line, std::list<ParamDefinition>& out,
                                        const ParamScanFlags& flags) = 0;
  virtual void substituteParamDefinitions(std::list<ParamDefinition>& definitions, SubcktContext& context,
                                          const std::list<YString>& names, int dialect) = 0;
  virtual void enterParamDefinitions(std::list<ParamDefinition>& definitions, NetlistLine& line, bool fromLibrary,
                                     SubcktContext& context) = 0;
  // An expression with its node names, parameters and functions substituted
  // for the context.
  virtual YString substituteSubcktExpression(const YString& expression, SubcktContext& context,
                                             const std::list<YString>& names, int dialect) = 0;
  // An expression with the node names of its probes substituted.
  virtual YString substituteProbeExpression(const YString& expression, SubcktContext& context, bool flag,
                                            bool noExpand) = 0;
  // An expression with only its node names mapped for the context.
  virtual YString mapExpressionNodes(const YString& expression, SubcktContext& context, int dialect) = 0;

  virtual void addKeep(const YString& pattern) = 0;
  // A .print request: the expression evaluated, its analysis and the text it is shown under.
  virtual void addPrint(const YString& expression, std::int32_t analysisId, const YString& display) = 0;
  // Graph words: the signal, then option name and value pairs.
  virtual void addGraph(const std::vector<YString>& words, NetlistLine& line, bool isExpression,
                        const YString& instancePath, int flag) = 0;
  // A merit function of the netlist: its name (the sensitivity identifier
  // of its runs) and its expression over result vectors.
  virtual void addMeritFunction(const YString& name, const YString& expression) = 0;
  // Every word but the last is a trace whose graph is the last word.
  virtual void addTraceRequests(const std::vector<YString>& words, NetlistLine& line) = 0;
  virtual void setNodeParams(const std::list<NodeParamValue>& values, const char* paramName) = 0;
  // Records the path of an instance of a subcircuit imported from a library.
  virtual void addLibraryInstance(const YString& instancePath) = 0;
  // The line that entered the code-model instance of that full name; null
  // when none did.
  virtual NetlistLine* codeModelLine(const YString& /*instanceName*/) { return nullptr; }

  // Set by the entry pass from the analysis card; read by the .param entry.
  bool isMonteCarloRun = false;
  bool isSensitivityRun = false;
};
