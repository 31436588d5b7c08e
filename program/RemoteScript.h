// The request through which a run whose results a front end holds has that
// front end run a script.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"

constexpr CopyDataMessageId kRunScriptRequestId = 20;

class RunScript : public CopyDataObject {
public:
  RunScript() = default;
  RunScript(const YString& script, const YString& arguments) : script(script), arguments(arguments) {}

  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  YString script;
  YString arguments;
};

// Asks the channel with the link name to run the script when it is a
// front-end link; does nothing otherwise.
void callRemoteScript(const YString& script, const YString& arguments, const YString& linkName);
