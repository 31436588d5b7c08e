// The circuit description: its lifetime, the model cache, option reading,
// messages and embedded files.
#include "reader/circ/CircuitDescription.h"

#include "reader/circ/FrontEndVariables.h"

#include "kernel/Circuit.h"
#include "kernel/CircuitOptions.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionRegistry.h"
#include "devices/ModelCreation.h"
#include "platform/support/EchoText.h"
#include "platform/support/UserOptions.h"

namespace {

// Keeps one circuit record for as long as the description lives, and serves models, options,
// messages and embedded files around it. The constructor makes the record, and the methods that
// need it pass circuit_ to the kernel's calls. Option reads go through readOption, on which
// getUnknownParamMode and the warning filter also rest. Errors and warnings gather in two lists
// until they are written, and writing leaves the lists as they are.
const MakeOption kForceGlobalHash("ForceGlobalHash", UserOptionType::Bool, "false", 0, false);
const MakeOption kNoStopOnUnknownParam("NoStopOnUnknownParam", UserOptionType::String, "WARN", 0, false);

bool containsNoCase(const std::list<YString>& texts, const YString& text) {
  for (const YString& t : texts)
    if (t.equalsNoCase(text.view()))
      return true;
  return false;
}

// With no messages or a null file it writes nothing, not even the leading blank line, and returns
// false.
bool writeMessages(FILE* file, const std::list<YString>& messages, const char* prefix) {
  if (messages.empty() || !file)
    return false;
  std::fputs("\n", file);
  for (const YString& message : messages)
    std::fprintf(file, "%s%s\n", prefix, message.c_str());
  return true;
}

} // namespace

// The name comparison must ignore case as the lastModel_ check does, or the two lookups would
// disagree on names such as "NMOS1" and "nmos1".
bool CircuitDescription::ModelKey::operator<(const ModelKey& other) const {
  if (typeIndex != other.typeIndex)
    return typeIndex < other.typeIndex;
  return sp_CompareNoCase(name, other.name) < 0;
}

CircuitDescription::CircuitDescription(const YString& title, DeviceDatabaseInterface* devices, int sizeHint,
                                       bool keepNothingByDefault)
    : embeddedFiles_(std::make_shared<EmbeddedFileList>()), keepNothingByDefault_(keepNothingByDefault),
      sizeHint_(sizeHint), devices_(devices) {
  CKTcreateCircuit(&circuit_, devices, title, this, sizeHint);
  // Has to follow CKTcreateCircuit, because a null circuit would get no variables.
  defineFrontEndVariables(circuit_);
  forceGlobalHash_ = sp_GetBoolOption("ForceGlobalHash");
}

CircuitDescription::~CircuitDescription() {
  if (circuit_)
    CKTdeleteCircuit(circuit_);
}

bool CircuitDescription::findOrCreateModel(int typeIndex, const YString& name, const YString& qualifier,
                                           const YString& extraText, DEVmodel*& model, bool& found,
                                           bool isProtected) {
  // Name "M" with qualifier "1" gives "M.1", the same key as the plain name "M.1".
  const YString key = qualifier.isEmpty() ? name : YString(name.str() + "." + qualifier.str());
  if (lastModel_.model && lastModel_.typeIndex == typeIndex && lastModel_.name.equalsNoCase(key.view())) {
    model = lastModel_.model;
    found = true;
    return true;
  }
  // On a hit, here or in lastModel_, extraText and isProtected have no effect: they count when the
  // model is made.
  const auto cached = modelCache_.find({key.str(), typeIndex});
  if (cached != modelCache_.end()) {
    model = cached->second;
    found = true;
    lastModel_ = {key, typeIndex, model};
    return true;
  }
  found = false;
  DEVmodel* made = nullptr;
  const YString familyName = qualifier.isEmpty() ? YString() : name;
  // A failed creation leaves the cache, lastModel_ and the caller's model untouched, so a later
  // call with the same key tries again.
  if (CKTcreateModel(circuit_, typeIndex, &made, key.c_str(), familyName.c_str(), extraText.c_str(), isProtected) != 0)
    return false;
  modelCache_.emplace(ModelKey{key.str(), typeIndex}, made);
  model = made;
  lastModel_ = {key, typeIndex, model};
  return true;
}

const char* CircuitDescription::internString(const YString& text) { return CKTinternString(circuit_, text); }

CktSymbolTable* CircuitDescription::getSymbolTable() { return CKTgetSymbolTable(circuit_); }

int CircuitDescription::getNodeCount() { return circuit_ ? CKTgetNodeCount(circuit_) : 0; }

namespace {

// The definition and current value of a simulator option.
bool readOption(Circuit* circuit, const char* name, IFparamInfo& definition, IFparamValue& value) {
  // The order matters: a null circuit stops the read first, and the value is fetched only with a
  // definition that was found.
  return circuit && OptionRegistry::instance().find(YString(name), definition) &&
         CKTgetOptionValue(circuit, definition, value);
}

} // namespace

bool CircuitDescription::getBoolOption(const char* name) {
  IFparamInfo definition{};
  IFparamValue value;
  // The definition's type decides which payload member may be read, so an option that is no flag
  // yields false whatever its value.
  return readOption(circuit_, name, definition, value) && definition.isFlag() && value.payload.integer != 0;
}

bool CircuitDescription::getRealOption(const char* name, double& result) {
  IFparamInfo definition{};
  IFparamValue value;
  if (!readOption(circuit_, name, definition, value))
    return false;
  if (definition.isReal())
    result = value.payload.real;
  else if (definition.isInteger())
    result = value.payload.integer;
  else
    return false;
  return true;
}

bool CircuitDescription::getStringOption(const char* name, YString& result) {
  IFparamInfo definition{};
  IFparamValue value;
  if (!readOption(circuit_, name, definition, value) || !definition.isString())
    return false;
  result = YString(value.payload.text);
  return true;
}

UnknownParamMode CircuitDescription::getUnknownParamMode() {
  // The first call fixes the mode; an option entered after it no longer changes the answer.
  if (unknownParamMode_ != unknownParamNotRead)
    return unknownParamMode_;
  YString mode;
  if (!getStringOption("NoStopOnUnknownParam", mode) || mode.isEmpty())
    mode = sp_GetStringOption("NoStopOnUnknownParam");
  // Any text but "FALSE" and "TRUE", in either case, ends as a warning, so a misspelt value does
  // not stop the run by itself.
  if (mode.equalsNoCase("FALSE"))
    unknownParamMode_ = unknownParamError;
  else if (mode.equalsNoCase("TRUE"))
    unknownParamMode_ = unknownParamSilent;
  else
    unknownParamMode_ = unknownParamWarn;
  return unknownParamMode_;
}

NetlistLine* CircuitDescription::codeModelLine(const YString& instanceName) {
  const auto found = codeModelLines_.find(instanceName.view());
  return found == codeModelLines_.end() ? nullptr : found->second;
}

void CircuitDescription::addErrorText(const YString& text) {
  // Converted before the comparison, so that duplicates are judged on the text as it is stored.
  const YString message(sp_EchoMessage(text.view()));
  if (!containsNoCase(errors_, message))
    errors_.push_back(message);
}

void CircuitDescription::addWarningText(const YString& text) {
  // Tested as each warning arrives: those stored before the option was set stay in the list.
  if (getBoolOption("nowarnings"))
    return;
  const YString message(sp_EchoMessage(text.view()));
  if (!containsNoCase(warnings_, message))
    warnings_.push_back(message);
}

bool CircuitDescription::writeErrors(FILE* file) const { return writeMessages(file, errors_, "*** ERROR *** "); }

bool CircuitDescription::writeWarnings(FILE* file) const {
  return writeMessages(file, warnings_, "*** WARNING *** ");
}

void CircuitDescription::exposeNodeName(const YString& name) { CKTmarkNodeVisible(circuit_, name.c_str()); }

YString CircuitDescription::findEmbeddedFile(const YString& name) const {
  return embeddedFiles_ ? embeddedFiles_->findPath(name) : YString();
}

void CircuitDescription::addEmbeddedFile(const YString& path, const YString& name) {
  // The constructor makes a list, so this is for a null one handed to shareEmbeddedFiles.
  // Otherwise the record goes into the shared list, where its other holders see it too.
  if (!embeddedFiles_)
    embeddedFiles_ = std::make_shared<EmbeddedFileList>();
  embeddedFiles_->record(name.isEmpty() ? path : name, path);
}
