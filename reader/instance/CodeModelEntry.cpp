// A code-model line: the instance name, the connection text ending with the
// model name, then after a section marker the instance parameters.
#include <cstring>
#include <string>

#include "devicetypes/DeviceLetterTable.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/instance/CodeModelConnections.h"
#include "reader/instance/InstanceEntry.h"
#include "reader/line/NetlistLine.h"
#include "reader/subckt/SubcktCallContext.h"
#include "reader/targets/SimulatorObject.h"
#include "platform/support/Tokenizer.h"

namespace {

constexpr const char* kDelimiters = " =(),\t";

} // namespace

void InstanceEntry::enterCodeModel() {
  row_ = findDeviceLetterRow(line_.kind);
  if (!row_)
    return;
  std::string text = line_.text.str();
  const char* cursor = text.c_str();
  fullName_ = context_.qualifyName(sp_GetToken(cursor, kDelimiters));
  if (circ_.expandRequested)
    expandedText_ = fullName_;

  // The connection text runs to the section marker or the end; its last
  // token is the model name.
  const std::size_t connectionStart = static_cast<std::size_t>(cursor - text.c_str());
  std::size_t cut = text.size();
  YString modelToken;
  const char* params = text.c_str() + text.size();
  for (;;) {
    const char* before = cursor;
    const YString token = sp_GetToken(cursor, kDelimiters);
    if (token.isEmpty())
      break;
    if (token.str().back() == ':') {
      cut = static_cast<std::size_t>(before - text.c_str());
      params = cursor;
      break;
    }
    modelToken = token;
  }
  if (modelToken.isEmpty()) {
    line_.addError("Missing model name");
    return;
  }
  const std::string paramText(params);
  text.resize(cut);
  const std::string connections = text.substr(connectionStart);

  // Model problems are reported on the line, which names the instance. The
  // expanded text keeps the model name after the connections.
  const YString beforeModel = expandedText_;
  int typeIndex = -1;
  DEVmodel* model = nullptr;
  switch (resolveModel(modelToken, paramText.c_str(), typeIndex, model)) {
  case modelResolvedOk:
    break;
  case modelNotDefined:
    line_.addError("Cannot find definition for model '%s'", modelToken);
    return;
  case modelReported:
    line_.addError("Unexpected error creating model '%s'", modelToken);
    return;
  default:
    return;
  }
  const std::string modelPart = expandedText_.str().substr(beforeModel.str().size());
  expandedText_ = beforeModel;
  DEVinstance* instance = nullptr;
  if (!model || !createInstance(fullName_, model, instance))
    return;
  circ_.noteCodeModelLine(fullName_, line_);
  CodeModelConnections reader(circ_, line_, context_, fullName_, isProtected_);
  reader.readConnections(connections.c_str(), instance, typeIndex);
  for (const YString& name : reader.expandedNames())
    appendExpanded(name);
  expandedText_ += modelPart;
  InstanceSimulatorObject target(instance, typeIndex);
  const char* paramCursor = paramText.c_str();
  enterParams(paramCursor, typeIndex, target);
}
