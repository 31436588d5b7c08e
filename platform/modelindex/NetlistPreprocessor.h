// The netlist preprocessor: translates netlist text of the Tarvix dialect
// (".var" lines, subcircuit calls with "vars:") into netlist text this
// program reads, file to file. A new preprocessor serves one use.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "platform/support/MessageHandler.h"
#include "platform/support/YRef.h"
#include "platform/support/YString.h"

// A parameter definition handed to the translation.
struct PreprocessorParam {
  YString name;
  YString value;
  std::int32_t origin = 0; // 1: made from a front-end variable
};

struct PreprocessorOptions {
  std::vector<PreprocessorParam> params;
  YString hostName;
  bool addFrontEndVars = false; // the front end's variables are to be passed as parameters
};

// What a translation reports, in the order reported: errors make it fail;
// the other messages are warnings; the final messages say what it did.
struct PreprocessorMessages {
  std::list<YString> errors;
  std::list<YString> otherMessages;
  std::list<YString> finalMessages;
};

// A variable of the front end.
struct PreprocessorVariable {
  YString name;
  double value = 0.0;
};

// Appends each variable to the options' parameters, with its value in
// engineering notation and origin 1, unless a parameter of that name (in
// any case) is there already.
void addVariableParams(PreprocessorOptions& options, const std::vector<PreprocessorVariable>& variables);

class NetlistPreprocessor {
public:
  virtual ~NetlistPreprocessor() = default;
  // Valid while the preprocessor lives.
  virtual PreprocessorOptions* getOptions() = 0;
  // Fills the options and the two file names from the words of the
  // "PreProcessNetlist" command (argv[0] is the command name): an input and
  // an output file, and the switch "/frontendvars", which passes the front
  // end's variables as parameters.
  virtual void parseCommandArgs(int argc, char** argv, PreprocessorOptions& options, YString& inputFile,
                                YString& outputFile, YRef<MessageHandler> messagesRef,
                                MessageHandler& messages) = 0;
  // True when the output file was written; problems go to `messages`. The
  // output file is replaced only once its new text is written whole.
  virtual bool preprocess(const YString& inputFile, const YString& outputFile, PreprocessorOptions& options,
                          PreprocessorMessages& messages) = 0;
  // The front end's variables, which runFunction passes as parameters.
  virtual void setVariables(const std::vector<PreprocessorVariable>& variables) = 0;
  // The script function "PreProcessNetlist": arguments are the input file
  // and, optionally, an output file to write; `lines` receives the lines of
  // the translation. False when it failed, its errors given to `messages`.
  virtual bool runFunction(const std::vector<YString>& arguments, std::vector<YString>& lines,
                           MessageHandler& messages) = 0;
};

std::shared_ptr<NetlistPreprocessor> plm_MakeTarvixPreProcessor();
