// The "PreProcessNetlist" command and its registration.
#include "reader/deck/PreprocessCommand.h"

#include "platform/support/MessageHandler.h"
#include "platform/modelindex/NetlistPreprocessor.h"

namespace {
const ScpCommandDef kPreprocessNetlist("PreProcessNetlist", preprocessNetlistCommand, 8, SCP_HERE);
} // namespace

COMERROR preprocessNetlistCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                                  const ScpParseContext&, LexArgs*) {
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  PreprocessorMessages report;
  PreprocessorOptions& options = *preprocessor->getOptions();
  YString input;
  YString output;
  preprocessor->parseCommandArgs(argc, argv, options, input, output, messagesRef, messages);
  if (preprocessor->preprocess(input, output, options, report))
    return 0;
  for (const YString& text : report.errors)
    qz_printf("%s\n", text);
  return 1;
}
