// A device line entered in its fixed order: name, nodes, value or model,
// instance, terminals, parameters, matched lot.
#include "reader/instance/InstanceEntry.h"

#include <algorithm>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/ExtSimRegistry.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "devicetypes/DefaultDeviceChoice.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/ModelMapLookup.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/subckt/SubcktCallContext.h"
#include "reader/targets/SimulatorObject.h"
#include "reader/values/ValueText.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/Tokenizer.h"

namespace {

constexpr const char* kDelimiters = " =(),\t";
constexpr int kDuplicateInstance = 63;

} // namespace

InstanceEntry::InstanceEntry(CircuitDescription& circ, NetlistLine& line, SubcktCallContext& context,
                             ModelMapTable& modelMap, bool isProtected)
    : circ_(circ), line_(line), context_(context), modelMap_(modelMap), isProtected_(isProtected) {}

// Does nothing unless a listing was asked for. Each item gets a leading blank, so the instance
// name has to be set first.
void InstanceEntry::appendExpanded(const YString& text) {
  if (circ_.expandRequested)
    expandedText_ += " " + text.str();
}

void InstanceEntry::enterDevice() {
  row_ = findDeviceLetterRow(line_.kind);
  const char* cursor = line_.text.c_str();
  fullName_ = context_.qualifyName(takeNetlistToken(cursor));
  if (circ_.expandRequested)
    expandedText_ = fullName_;

  std::vector<YString> nodes;
  // The row is tested first because readNodes takes its terminal limits from it.
  if (!row_ || !readNodes(cursor, nodes))
    return;
  // The name tables' slots for the instance and its nodes load while the
  // rest of the line is read.
  CKTprefetchNames(circ_.circuit(), fullName_.view(), nodes);
  int typeIndex = -1;
  DEVmodel* model = nullptr;
  YString modelName;
  DEVinstance* instance = nullptr;
  // The order is fixed: the instance needs its model and the nodes need the instance. The first
  // step that fails stops the rest, and no parameters are then entered.
  const bool ready = readModelOrValue(cursor, typeIndex, model, modelName) &&
                     createInstance(fullName_, model, instance) &&
                     connectNodes(nodes, instance, fullName_, typeIndex);
  if (!ready)
    return;
  InstanceSimulatorObject target(instance, typeIndex);
  enterParams(cursor, typeIndex, target);
  // modelName is set only when the line's own token resolved to a model, so default models get no
  // lot. With instance path "x1" and model "nch" the text entered is "lot=x1.nch", passed through
  // the same parameter reader as the line's own.
  if (!modelName.isEmpty() && context_.matchedSubcircuits()) {
    const std::string lot = "lot=" + context_.instancePath().str() + "." + modelName.str();
    const char* lotCursor = lot.c_str();
    enterParams(lotCursor, typeIndex, target);
  }
}

bool InstanceEntry::readNodes(const char*& cursor, std::vector<YString>& names) {
  // Limits set on the line override those of the letter's row; a negative value means that the
  // line sets none.
  const int lower = line_.minTerminals >= 0 ? line_.minTerminals : row_->minTerminals;
  const int upper = line_.maxTerminals >= 0 ? line_.maxTerminals : static_cast<int>(row_->maxTerminals);
  names.reserve(static_cast<std::size_t>(std::max(lower, upper)));
  for (int i = 0; i < lower; ++i)
    names.push_back(takeNetlistToken(cursor));
  if (upper <= lower)
    return true;

  // Looks ahead on a copy, so the real cursor moves only once the number of optional nodes is
  // known.
  const char* ahead = cursor;
  int candidates = 0, models = 0, firstCandidate = -1, firstModel = -1, looked = 0;
  // One token more than the optional nodes is examined, because the model name follows them when
  // all are given. With 3 to 4 terminals, two tokens are looked at.
  for (; looked < upper - lower + 1; ++looked) {
    const YString token = takeNetlistToken(ahead);
    // A quote or brace opens a value or expression, so no node name can follow.
    if (token.isEmpty() || token[0] == '"' || token[0] == '\'' || token[0] == '{')
      break;
    // A token that starts like a number may be a node but is not considered as an undefined
    // model's name.
    if (!isNumberStart(token[0]) && candidates++ == 0)
      firstCandidate = looked;
    if (line_.hasModelDefinition(token) && models++ == 0)
      firstModel = looked;
  }
  int optional = upper - lower;
  // A defined model settles it: the tokens before it are nodes. For 3 to 4 terminals, "c b e s
  // mod" finds mod at offset 1 and takes one optional node, while "c b e mod" finds it at offset 0
  // and takes none.
  if (models == 1) {
    optional = firstModel;
  } else if (models > 1) {
    line_.addError("Ambiguous model and node names");
    return false;
  } else if (candidates > 1) {
    line_.addError("Cannot find model definition");
    return false;
  } else if (candidates == 1) {
    // With no defined model, a single name that is not a number is taken as the model's place, so
    // "3 2 1 0 mod" still reads 0 as the fourth node.
    optional = firstCandidate;
  }
  for (int i = 0; i < optional; ++i)
    names.push_back(takeNetlistToken(cursor));
  return true;
}

bool InstanceEntry::readModelOrValue(const char*& cursor, int& typeIndex, DEVmodel*& model, YString& modelName) {
  const char* start = cursor;
  const YString token = takeNetlistToken(cursor);
  // Collects the words after the first token to help choose a device, then moves the cursor back
  // to that token so that enterParams reads the value and parameters from there.
  const auto restOfLine = [&]() {
    std::vector<YString> words = sp_SplitTokens(cursor, kDelimiters, "{}\"\"''");
    cursor = start;
    return words;
  };
  // The marker is consumed and the cursor is not moved back, so parameters start after it.
  if (token.equalsNoCase("$$default"))
    return useDefaultModel(typeIndex, model, {});
  // A token that looks like a value is not tried as a model name unless the letter insists on a
  // model.
  const bool isValue = !token.isEmpty() && isValueStart(token[0]) && !row_->requiresModel;
  if (!row_->acceptsModel || isValue)
    return useDefaultModel(typeIndex, model, restOfLine());
  if (token.isEmpty()) {
    // A line that gives neither value nor model: the default model, where the
    // letter allows one.
    if (row_->requiresModel) {
      line_.addError("Cannot find model definition");
      return false;
    }
    return useDefaultModel(typeIndex, model, {});
  }
  switch (resolveModel(token, cursor, typeIndex, model)) {
  case modelResolvedOk:
    modelName = token;
    return model != nullptr;
  case modelNotDefined:
    if (row_->requiresModel) {
      circ_.addError("Cannot find definition for model '%s'", token);
      return false;
    }
    {
      // The unknown token may be a parameter name and not a model, so it goes back in front of the
      // words before a default device is chosen.
      std::vector<YString> words = restOfLine();
      words.insert(words.begin(), token);
      return useDefaultModel(typeIndex, model, words);
    }
  case modelReported:
    circ_.addError("Unexpected error creating model '%s'", token);
    return false;
  default:
    return false;
  }
}

bool InstanceEntry::useDefaultModel(int& typeIndex, DEVmodel*& model, const std::vector<YString>& givenNames) {
  YString name;
  // Only a choice made without names can be shared between lines; given names can change which
  // device fits, so that choice is made afresh.
  if (givenNames.empty()) {
    const DefaultModelChoices::Choice& choice =
        circ_.defaultModelChoices().choose(modelMap_, circ_.deviceDatabase(), line_.kind);
    typeIndex = choice.typeIndex;
    name = choice.modelName;
  } else {
    typeIndex = chooseDeviceForKind(modelMap_, circ_.deviceDatabase(), line_.kind, givenNames);
    if (typeIndex >= 0)
      name = YString("$" + getDeviceName(circ_.deviceDatabase(), typeIndex).str());
  }
  // No device was found for this kind, so there is no type to create a model for.
  if (typeIndex < 0) {
    line_.addError("Unknown device type");
    return false;
  }
  bool found = false;
  return circ_.findOrCreateModel(typeIndex, name, YString(), YString(), model, found, false);
}

bool InstanceEntry::createInstance(const YString& fullName, DEVmodel* model, DEVinstance*& instance) {
  const int code = CKTcreateInstance(circ_.circuit(), model, &instance, fullName.c_str(), isProtected_);
  if (code == 0)
    return true;
  // An existing instance of the same name gets a message code of its own in place of the general
  // "exists" one.
  line_.addError("%s", errorCodeMessage(code == E_EXISTS ? kDuplicateInstance : code));
  return false;
}

bool InstanceEntry::connectNodes(const std::vector<YString>& names, DEVinstance* instance, const YString& fullName,
                                 int typeIndex) {
  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  std::vector<const char*> nodes;
  nodes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The terminal's name matters only where the node is a pin of the call.
    YString terminal;
    if (int pin = -1; context_.findPin(names[i], pin))
      CKTterminalNameAndKind(circ_.circuit(), devices, instance, typeIndex, static_cast<int>(i), &terminal, nullptr);
    const YString mapped = context_.mapNodeName(names[i], fullName, terminal, &circ_, false);
    appendExpanded(mapped);
    // Ground connections are counted, except at index 3 of a BJT, its fourth node.
    if (mapped == "0" && !(i == 3 && getDeviceName(devices, typeIndex).equalsNoCase("BJT")))
      circ_.countGroundConnection();
    // The array holds bare pointers used after the loop, while mapped ends with each pass, so the
    // interned string is stored.
    nodes.push_back(circ_.internString(mapped));
    CKTextSimNoteNode(circ_.circuit(), nodes.back());
  }
  // All nodes are connected in one call, in line order, once every name has been mapped. Nodes
  // from a protected scope are passed as hidden.
  const int code = CKTconnectInstanceNodes(circ_.circuit(), devices, instance, nodes.data(),
                                           static_cast<int>(nodes.size()), isProtected_ ? NodeHidden : NodeVisible);
  if (code == 0)
    return true;
  line_.addError("%s", errorCodeMessage(code));
  return false;
}
