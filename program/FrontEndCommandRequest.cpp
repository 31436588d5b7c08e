// The front end entering a command on the program's behalf.
#include "program/FrontEndCommandRequest.h"

#include "program/FrontEndChannel.h"

bool EnterFeCommand::readBlock(BlockReader& reader, DataMessageTranceiver*) {
  unsigned char byte = 0;
  // The flag byte comes before the text, the order writeBlock uses; a failed read returns before
  // flag is assigned.
  if (!reader.readByte(byte) || !reader.readString(command))
    return false;
  flag = byte != 0;
  return true;
}

void EnterFeCommand::writeBlock(BlockWriter& writer) const {
  writer.writeByte(flag ? 1 : 0);
  writer.writeString(command);
}

// One byte for the flag plus the encoded command; must change together with writeBlock.
int EnterFeCommand::getBlockBytes() const { return static_cast<int>(1 + BlockWriter::stringBytes(command)); }

void enterFrontEndCommand(const YString& command, bool flag) {
  // Null before startFeMessageTransceiver and after closeFeMessageTransceiver; a channel that
  // exists may still be unconnected.
  if (FeMessageTransceiver* channel = getFrontEndTransceiver())
    channel->callRemoteFunction(YRef<CopyDataObject>(YRef<EnterFeCommand>::make(flag, command)),
                                kEnterFeCommandRequestId);
}
