// Scripts run by the front end that issued a run.
#include "program/RemoteScript.h"

#include "runcontrol/ScriptLines.h"

namespace {

// Scripts are sent over a named link to the front end, as a block of two strings: the script, then
// its arguments. The runner registered here passes no arguments of its own.
void runInFrontEnd(const YString& script, const YString& linkName) { callRemoteScript(script, YString(), linkName); }

const RemoteScriptRunnerRegistration kRunner(runInFrontEnd);

} // namespace

bool RunScript::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  return reader.readString(script) && reader.readString(arguments);
}

void RunScript::writeBlock(BlockWriter& writer) const {
  writer.writeString(script);
  writer.writeString(arguments);
}

int RunScript::getBlockBytes() const {
  return static_cast<int>(BlockWriter::stringBytes(script) + BlockWriter::stringBytes(arguments));
}

void callRemoteScript(const YString& script, const YString& arguments, const YString& linkName) {
  // The cast gives null both when no channel has that name and when the channel is of another
  // kind, so either case sends nothing.
  auto* link = dynamic_cast<SimFeDataTransceiver*>(DataMessageTranceiver::findTranceiver(linkName.c_str()));
  if (link)
    link->callRemoteFunction(YRef<CopyDataObject>(YRef<RunScript>::make(script, arguments)), kRunScriptRequestId);
}
