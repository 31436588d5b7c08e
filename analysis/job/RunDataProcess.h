// The work a statistical job leaves for the end of its analysis: gathering
// the files the run wrote into index, merit and result files and reports.
// The run context holds these processors and calls each once the analysis
// has ended.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class Circuit;
class MessageHandler;
class RunContext;

class RunDataProcessAbstract {
public:
  virtual ~RunDataProcessAbstract() = default;
  // `groupDataFiles` are the data files of the run's result groups;
  // failures are reported through `handler`. False when a failure means
  // that the run did not do what it was asked.
  virtual bool process(RunContext& context, const std::vector<YString>& groupDataFiles, Circuit* circuit,
                       MessageHandler& handler) = 0;
};
