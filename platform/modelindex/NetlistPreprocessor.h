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
};

// What a translation reports, in the order reported.
struct PreprocessorMessages {
  std::list<YString> errors;
};

class NetlistPreprocessor {
public:
  virtual ~NetlistPreprocessor() = default;
  // Valid while the preprocessor lives.
  virtual PreprocessorOptions* getOptions() = 0;
  // Fills the options and the two file names from the words of the
  // "PreProcessNetlist" command (argv[0] is the command name).
  virtual void parseCommandArgs(int argc, char** argv, PreprocessorOptions& options, YString& inputFile,
                                YString& outputFile, YRef<MessageHandler> messagesRef,
                                MessageHandler& messages) = 0;
  // True when the output file was written; problems go to `messages`.
  virtual bool preprocess(const YString& inputFile, const YString& outputFile, PreprocessorOptions& options,
                          PreprocessorMessages& messages) = 0;
};

std::shared_ptr<NetlistPreprocessor> plm_MakeTarvixPreProcessor();
