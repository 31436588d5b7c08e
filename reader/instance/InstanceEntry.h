// Entry of one device line: the instance name, its nodes, its value or model
// (models are created from their definitions when a line first uses them),
// the instance with its terminals connected, its parameters and the lot
// tolerance of matched subcircuits.
#pragma once

#include <unordered_set>
#include <vector>

#include "reader/values/ParamValueScan.h"
#include "platform/support/YString.h"

class CircuitDescription;
class ModelMapTable;
class NetlistLine;
class SubcktCallContext;
class AbstractSimulatorObject;
struct DeviceLetterRow;
struct DEVinstance;
struct DEVmodel;
struct ModelVariant;
struct ParamTarget;

// Results of resolveModel.
enum ModelResolution : int {
  modelResolvedOk = 0,
  modelReported = 1,     // an error was reported
  modelNotDefined = 2,   // no definition of that name
  modelNoCompatibleBin = 3,
};

class InstanceEntry {
public:
  InstanceEntry(CircuitDescription& circ, NetlistLine& line, SubcktCallContext& context, ModelMapTable& modelMap,
                bool isProtected);

  // Enters the line; every problem is reported on the line or the circuit.
  void enterDevice();
  // Enters a code-model line: name, connections, model name, then after a
  // section marker (a word ending in ':') the parameters.
  void enterCodeModel();

  // Reads the node names at the cursor; false after a reported problem.
  bool readNodes(const char*& cursor, std::vector<YString>& names);
  // Settles the device type and its model record from the value or model
  // name at the cursor.
  bool readModelOrValue(const char*& cursor, int& typeIndex, DEVmodel*& model, YString& modelName);
  // The default model ("$" and the device's name) of the device the line's
  // kind uses without a model; `givenNames` may name parameters.
  bool useDefaultModel(int& typeIndex, DEVmodel*& model, const std::vector<YString>& givenNames);
  bool createInstance(const YString& fullName, DEVmodel* model, DEVinstance*& instance);
  bool connectNodes(const std::vector<YString>& names, DEVinstance* instance, const YString& fullName, int typeIndex);
  // Reads the parameters at the cursor into the target (positional values
  // first, then keyword and value pairs); false after an unknown name or a
  // missing value.
  bool enterParams(const char*& cursor, int typeIndex, AbstractSimulatorObject& target);

  // The model of that name for the line: found or created from the bin that
  // fits; see ModelResolution.
  int resolveModel(const YString& name, const char* cursor, int& typeIndex, DEVmodel*& model);
  // Enters a model text's parameters, then the ones its type implies.
  void enterModelParams(bool substitute, const YString& displayName, const ModelVariant& variant, ParamTarget target);

  const YString& expandedText() const { return expandedText_; }
  const YString& modelText() const { return modelText_; }

private:
  void scanModelText(const char* text, bool substitute, const YString& displayName, ParamTarget& target,
                     std::unordered_set<std::string, NoCaseHash, NoCaseEqual>& given);
  void enterMultiplier(int typeIndex, AbstractSimulatorObject& target, bool& ok);
  void appendExpanded(const YString& text);

  CircuitDescription& circ_;
  NetlistLine& line_;
  SubcktCallContext& context_;
  ModelMapTable& modelMap_;
  const DeviceLetterRow* row_ = nullptr;
  bool isProtected_;
  YString fullName_;
  YString expandedText_;
  YString modelText_;
};
