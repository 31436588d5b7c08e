// The "PreProcessNetlist" command and its registration.
#include "reader/deck/PreprocessCommand.h"

#include "platform/support/MessageHandler.h"
#include "reader/circ/FrontEndVariables.h"

namespace {
// Registers the command and carries it out: the handler lets the preprocessor parse the arguments
// into options and file names, adds the front end's variables if the parsed options ask for them,
// then translates and prints what the report collected.
const ScpCommandDef kPreprocessNetlist("PreProcessNetlist", preprocessNetlistCommand, 8, SCP_HERE);
} // namespace

std::vector<PreprocessorVariable> preprocessorVariables() {
  std::vector<PreprocessorVariable> variables;
  for (const FrontEndVariable& variable : frontEndVariables())
    variables.push_back(PreprocessorVariable{variable.name, variable.value});
  return variables;
}

COMERROR preprocessNetlistCommand(int argc, char** argv, YRef<MessageHandler> messagesRef, MessageHandler& messages,
                                  const ScpParseContext&, LexArgs*) {
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  PreprocessorMessages report;
  PreprocessorOptions& options = *preprocessor->getOptions();
  YString input;
  YString output;
  preprocessor->parseCommandArgs(argc, argv, options, input, output, messagesRef, messages);
  // The flag is set by parseCommandArgs, so this must follow it, and must precede preprocess,
  // which takes its parameters from the same options object.
  if (options.addFrontEndVars)
    addVariableParams(options, preprocessorVariables());
  const bool done = preprocessor->preprocess(input, output, options, report);
  if (!done)
    for (const YString& text : report.errors)
      qz_printf("%s\n", text);
  // Looping over pointers visits both lists in turn, other messages first, without copying them.
  for (const std::list<YString>* texts : {&report.otherMessages, &report.finalMessages})
    for (const YString& text : *texts)
      qz_printf("%s\n", text);
  return done ? 0 : 1;
}
