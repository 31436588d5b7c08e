// The command "PreProcessNetlist [/frontendvars] input output": translates a
// netlist file of the Tarvix dialect into a file this program reads, with the
// front end's variables as parameters when asked; 0 when it succeeded, else 1
// with the preprocessor's errors printed; its other and final messages are
// printed in either case.
#pragma once

#include <vector>

#include "platform/commands/ScpCommand.h"
#include "platform/modelindex/NetlistPreprocessor.h"

COMERROR preprocessNetlistCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                                  const ScpParseContext& context, LexArgs* lexArgs);

// The front end's variables as the preprocessor takes them.
std::vector<PreprocessorVariable> preprocessorVariables();
