// The command "PreProcessNetlist input output": translates a netlist file of
// the Tarvix dialect into a file this program reads; 0 when it succeeded,
// else 1 with the preprocessor's errors printed.
#pragma once

#include "platform/commands/ScpCommand.h"

COMERROR preprocessNetlistCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                                  const ScpParseContext& context, LexArgs* lexArgs);
