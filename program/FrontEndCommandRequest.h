// The request through which the program has the front end enter a command,
// as the status window's "Resume" does for a run the front end started.
#pragma once

#include "platform/support/SimFeDataTransceiver.h"

constexpr CopyDataMessageId kEnterFeCommandRequestId = 5;

class EnterFeCommand : public CopyDataObject {
public:
  EnterFeCommand() = default;
  EnterFeCommand(bool flag, const YString& command) : flag(flag), command(command) {}

  bool readBlock(BlockReader& reader, DataMessageTranceiver* from) override;
  void writeBlock(BlockWriter& writer) const override;
  int getBlockBytes() const override;

  bool flag = false;
  YString command;
};

// Asks the front end to enter the command; does nothing without a front-end
// channel. The answer is not used.
void enterFrontEndCommand(const YString& command, bool flag);
